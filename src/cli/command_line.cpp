#include "cli/command_line.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"

namespace natjoin {

namespace {

const char* const kUsage =
    "usage: natjoin [-q] [-r] [--strict] [--explain] [-j N] [-S SIZE] [-T DIR] [--no-progress] [--] IN OUT";

unsigned threadCount(const std::string& value, const std::vector<std::string>& tryHelp) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc() || end != value.data() + value.size() || count == 0 || count > 1024) {
    throw UsageError("thread count " + quoted(value) + " is not a number from 1 to 1024", tryHelp);
  }
  return count;
}

// A size as -S takes it: a number of bytes with an optional suffix K, M, G
// or T (powers of 1024), or N% of physical memory (N from 1 to 100).
void bufferSize(const std::string& value, Options& options, const std::vector<std::string>& tryHelp) {
  auto fail = [&] {
    throw UsageError(
        "size " + quoted(value) +
            " is not a number of bytes with an optional K, M, G or T, or a percentage such as 50%",
        tryHelp);
  };
  std::uint64_t n = 0;
  const char* const end = value.data() + value.size();
  const auto [rest, error] = std::from_chars(value.data(), end, n);
  if (error != std::errc() || rest == value.data()) fail();
  const std::string_view suffix(rest, static_cast<std::size_t>(end - rest));
  if (suffix == "%") {
    if (n == 0 || n > 100) fail();
    options.bufferPercent = static_cast<unsigned>(n);
    options.bufferBytes = 0;
    return;
  }
  unsigned shift = 0;
  if (suffix == "K" || suffix == "k") {
    shift = 10;
  } else if (suffix == "M") {
    shift = 20;
  } else if (suffix == "G") {
    shift = 30;
  } else if (suffix == "T") {
    shift = 40;
  } else if (!suffix.empty() && suffix != "B" && suffix != "b") {
    fail();
  }
  if (n == 0 || n > (UINT64_MAX >> shift)) fail();
  options.bufferBytes = n << shift;
  options.bufferPercent = 0;
}

// The long options, each also taken by any prefix of its name that no
// other name begins with (--expl, --thr=2), as GNU tools take them. `code`
// is the short option it is the same as, or a letter of its own.
struct LongOption {
  std::string_view name;
  char code;
};
constexpr LongOption kLongOptions[] = {
    {"buffer-size", 'S'},
    {"explain", 'e'},
    {"help", 'h'},
    {"no-progress", 'p'},
    {"quiet", 'q'},
    {"result-only", 'r'},
    {"strict", 's'},
    {"temporary-directory", 'T'},
    {"threads", 'j'},
    {"version", 'V'},
};
// The short options, which may be bundled (-qr).
constexpr std::string_view kShortOptions = "hqrjST";
// The options that take a value.
constexpr std::string_view kTakeValues = "jST";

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

}  // namespace

Options parseCommandLine(const std::vector<std::string>& args) {
  const std::vector<std::string> tryHelp{kUsage, "Try 'natjoin --help' for more information."};
  Options options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  // The value of an option that takes one: `attached` when given in the
  // same argument, else the next argument.
  std::size_t i = 0;
  auto valueOf = [&](const std::string& option, std::optional<std::string> attached) {
    if (attached) return *attached;
    if (i + 1 >= args.size()) {
      const std::string_view what = option.ends_with("j") || option.ends_with("threads") ? "a thread count"
                                    : option.ends_with("S") || option.ends_with("size")  ? "a size"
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
