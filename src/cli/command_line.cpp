#include "cli/command_line.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "cli/option_values.hpp"
#include "errors/diagnostics.hpp"
#include "errors/error.hpp"

namespace natjoin {

namespace {

const char* const kUsage =
    "usage: natjoin [-q] [-r] [--strict] [--explain] [--format=FORMAT] [-j N] [-S SIZE] [-T DIR] "
    "[--no-progress] [--] IN OUT\n"
    "       natjoin --csv|--tsv [OPTION]... [-o OUT] [--] FILE...";

// The long options, each also taken by any prefix of its name that no
// other name begins with (--expl, --thr=2), as GNU tools take them. `code`
// is the short option it is the same as, or a letter of its own.
struct LongOption {
  std::string_view name;
  char code;
};
constexpr LongOption kLongOptions[] = {
    {"buffer-size", 'S'}, {"csv", 'c'},         {"explain", 'e'},     {"format", 'f'},
    {"help", 'h'},        {"no-header", 'H'},   {"no-progress", 'p'}, {"output", 'o'},
    {"quiet", 'q'},       {"result-only", 'r'}, {"strict", 's'},      {"temporary-directory", 'T'},
    {"threads", 'j'},     {"tsv", 't'},         {"version", 'V'},
};
// The short options, which may be bundled (-qr).
constexpr std::string_view kShortOptions = "hqrjSTVo";
// The options that take a value.
constexpr std::string_view kTakeValues = "jSTfo";

const LongOption& longOption(std::string_view name, const std::vector<std::string>& tryHelp) {
  std::vector<const LongOption*> begun;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) return option;
    if (!name.empty() && option.name.starts_with(name)) begun.push_back(&option);
  }
  if (begun.size() == 1) return *begun.front();
  if (begun.empty()) throw UsageError("unknown option " + quoted("--" + std::string(name)), tryHelp);
  std::string names;
  for (const LongOption* option : begun) {
    names += std::string(names.empty() ? "" : ", ") + quoted("--" + std::string(option->name));
  }
  throw UsageError("option " + quoted("--" + std::string(name)) + " is ambiguous: it could be " + names,
                   tryHelp);
}

// The rest of a --csv or --tsv run's command line: every operand is a
// table's file, and the result goes to -o or standard output, in the
// files' form unless --format names another.
Options delimitedRun(Options options, std::optional<Options::Format> format,
                     std::optional<std::string> output, std::vector<std::string> operands,
                     const std::vector<std::string>& tryHelp) {
  const bool csv = options.inputForm == Options::Input::Csv;
  if (operands.empty()) throw UsageError(std::string("missing the files of the tables to join"), tryHelp);
  if (std::count(operands.begin(), operands.end(), "-") > 1) {
    throw UsageError("standard input ('-') is named twice: it can be read once", tryHelp);
  }
  options.format = format.value_or(csv ? Options::Format::Csv : Options::Format::Tsv);
  // The text form cannot hold a value with a comma or a line end, which
  // CSV and TSV files may.
  if (options.format == Options::Format::Text) {
    throw UsageError(std::string("the result of '") + (csv ? "--csv" : "--tsv") +
                         "' cannot be written in the text form, whose values hold no comma or line end; "
                         "use '--format=csv' or '--format=tsv'",
                     tryHelp);
  }
  options.tables = std::move(operands);
  options.output = output.value_or("-");
  return options;
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& args) {
  const std::vector<std::string> tryHelp{kUsage, "Try 'natjoin --help' for more information."};
  Options options;
  std::vector<std::string> operands;
  std::optional<Options::Format> format;
  std::optional<std::string> output;
  // --csv and --tsv, as given: only one may be.
  std::vector<std::string> forms;
  bool optionsEnded = false;
  // The value of an option that takes one: `attached` when given in the
  // same argument, else the next argument.
  std::size_t i = 0;
  auto valueOf = [&](const std::string& option, std::optional<std::string> attached) {
    if (attached) return *attached;
    if (i + 1 >= args.size()) {
      const std::string_view what = option.ends_with("j") || option.ends_with("threads")  ? "a thread count"
                                    : option.ends_with("S") || option.ends_with("size")   ? "a size"
                                    : option.ends_with("format")                          ? "a format"
                                    : option.ends_with("o") || option.ends_with("output") ? "a path"
                                                                                          : "a directory";
      throw UsageError("option " + quoted(option) + " needs " + std::string(what), tryHelp);
    }
    return args[++i];
  };
  // Applies one option; false for --help and --version, which end parsing.
  auto apply = [&](char name, const std::string& shown, std::optional<std::string> attached) {
    switch (name) {
      case 'h':
        options.action = Options::Action::Help;
        return false;
      case 'V':
        options.action = Options::Action::Version;
        return false;
      case 'e':
        options.explain = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'r':
        options.resultOnly = true;
        break;
      case 'f':
        format = formatNamed(valueOf(shown, std::move(attached)), tryHelp);
        break;
      case 'c':
        options.inputForm = Options::Input::Csv;
        forms.push_back(shown);
        break;
      case 't':
        options.inputForm = Options::Input::Tsv;
        forms.push_back(shown);
        break;
      case 'o':
        output = valueOf(shown, std::move(attached));
        if (output->empty()) throw UsageError("option " + quoted(shown) + " needs a path", tryHelp);
        break;
      case 'H':
        options.header = false;
        break;
      case 'p':
        options.progress = false;
        break;
      case 's':
        options.strict = true;
        break;
      case 'j':
        options.threads = threadCount(valueOf(shown, std::move(attached)), tryHelp);
        break;
      case 'S':
        bufferSize(valueOf(shown, std::move(attached)), options, tryHelp);
        break;
      case 'T':
        options.tempDirectory = valueOf(shown, std::move(attached));
        if (options.tempDirectory.empty())
          throw UsageError("option " + quoted(shown) + " needs a directory", tryHelp);
        break;
    }
    return true;
  };
  // Options may stand anywhere among the operands; "--" ends them.
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const LongOption& option = longOption(std::string_view(arg).substr(2, equals - 2), tryHelp);
      const std::string shown = "--" + std::string(option.name);
      std::optional<std::string> attached;
      if (equals != std::string::npos) attached = arg.substr(equals + 1);
      if (attached && kTakeValues.find(option.code) == std::string_view::npos) {
        throw UsageError("option " + quoted(shown) + " takes no value", tryHelp);
      }
      if (!apply(option.code, shown, std::move(attached))) return options;
      continue;
    }
    // Short options, bundled or not (-qr); one that takes a value takes
    // the rest of its argument (-j2, -qj2), else the next argument (-qj 2).
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char name = arg[k];
      if (kShortOptions.find(name) == std::string_view::npos) {
        throw UsageError("unknown option " + quoted(std::string("-") + name) +
                             (arg.size() > 2 ? " in " + quoted(arg) : std::string()),
                         tryHelp);
      }
      std::optional<std::string> attached;
      const bool takesValue = kTakeValues.find(name) != std::string_view::npos;
      if (takesValue && k + 1 < arg.size()) attached = arg.substr(k + 1);
      if (!apply(name, std::string("-") + name, std::move(attached))) return options;
      if (takesValue) break;
    }
  }
  if (forms.size() > 1 && forms.front() != forms.back()) {
    throw UsageError("options '--csv' and '--tsv' exclude each other: a run reads files of one form",
                     tryHelp);
  }
  if (options.inputForm != Options::Input::Text)
    return delimitedRun(options, format, output, operands, tryHelp);
  options.format = format.value_or(Options::Format::Text);
  // The text form's header line is part of its table: without it the
  // result could not be read back.
  if (!options.header && options.format == Options::Format::Text) {
    throw UsageError("option '--no-header' needs '--format=csv' or '--format=tsv'", tryHelp);
  }
  if (output)
    throw UsageError("option '-o' is for '--csv' and '--tsv'; the text form writes to OUT", tryHelp);
  if (operands.size() < 2) {
    throw UsageError(operands.empty() ? "missing input and output paths" : "missing output path", tryHelp);
  }
  // An operand too many is most often a glob that matched more files than
  // meant; taking two of them would overwrite the second.
  if (operands.size() > 2) throw UsageError("extra operand " + quoted(operands[2]), tryHelp);
  options.input = operands[0];
  options.output = operands[1];
  return options;
}

std::string versionText() {
  return "natjoin " NATJOIN_VERSION
         "\n"
         "Copyright (C) 2026 The natjoin developers.\n"
         "License MIT: see the file LICENSE that comes with natjoin.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace natjoin
