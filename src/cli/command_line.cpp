#include "cli/command_line.hpp"

#include <charconv>
#include <optional>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"

namespace natjoin {

namespace {

const char* const kUsage = "usage: natjoin [-q] [-r] [--strict] [--explain] [-j N] [--] IN OUT";

// The thread count of -j N, -jN, --threads N or --threads=N when arg is
// one of them (taking N from the next argument where it stands apart).
std::optional<unsigned> threadsOption(const std::string& arg, const std::vector<std::string>& args,
                                      std::size_t& i, const std::vector<std::string>& tryHelp) {
  std::string value;
  if (arg == "-j" || arg == "--threads") {
    if (i + 1 >= args.size()) throw UsageError("option " + quoted(arg) + " needs a thread count", tryHelp);
    value = args[++i];
  } else if (arg.starts_with("--threads=")) {
    value = arg.substr(10);
  } else if (arg.starts_with("-j")) {
    value = arg.substr(2);
  } else {
    return std::nullopt;
  }
  unsigned count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (error != std::errc() || end != value.data() + value.size() || count == 0 || count > 1024) {
    throw UsageError("thread count " + quoted(value) + " is not a number from 1 to 1024", tryHelp);
  }
  return count;
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& args) {
  const std::vector<std::string> tryHelp{kUsage, "Try 'natjoin --help' for more information."};
  Options options;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  // Options may stand anywhere among the operands; "--" ends them.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options.action = Options::Action::Help;
      return options;
    } else if (arg == "--version") {
      options.action = Options::Action::Version;
      return options;
    } else if (arg == "--explain") {
      options.explain = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "-r" || arg == "--result-only") {
      options.resultOnly = true;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (const auto count = threadsOption(arg, args, i, tryHelp)) {
      options.threads = *count;
    } else {
      throw UsageError("unknown option " + quoted(arg), tryHelp);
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

std::string helpText() {
  return R"(Usage: natjoin [-q] [-r] [--strict] [--explain] [-j N] [--] IN OUT

Joins the tables that the query line of IN names, from left to right, and
writes OUT: a copy of IN, then the result table in the same text form.
Tables are joined on every attribute equal in both name and type (a natural
join); tables that share none are combined into their Cartesian product.
Everything is a string: a type is just a word, and 1 differs from 01.

Input format: a query line, then table blocks separated by blank lines.
Each block is a header line, name(attribute type, ...), then one line of
comma-separated values per row. For example:

  (Emp,Dept)
  Emp(name text, dept int)
  Ann,1
  Bob,2

  Dept(dept int, title text)
  1,Sales
  2,Audit

gives, after the copy of the input:

  result(name text, dept int, title text)
  Ann,1,Sales
  Bob,2,Audit

Warnings go to standard error and change neither OUT nor the exit status.
natjoin warns of a Cartesian product of tables that share an attribute name
with different types; a header of a named table that does not read cleanly
(an attribute with no type, a type that holds a space, a line that does not
end in ')'); a blank line that seems to end a table early, or to be missing
before a header; and rows with more values than attributes. For example:

  natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly
    2 | Emp(name text dept int)
    type 'text dept int' of attribute 'name' holds a space: is a comma missing?

Options:
  --explain     describe each join step on standard error once the output
                is written: the attribute pairs, attributes that share a
                name but differ in type, natural join or Cartesian
                product, the row counts, and the warnings of each step
  -j, --threads N
                use N threads, at most one for each CPU this process may
                use (the default); the output is the same byte for byte
                whatever N is
  -q, --quiet   print no warnings
  --strict      make every warning an error: list them all, write nothing
                and exit with status 1
  -r, --result-only
                write only the result table to OUT, without the copy of IN
                (natjoin -r data.txt - | column -s, -t)
  -h, --help    show this help and exit
  --version     show the version and exit
  --            end of options; later arguments are paths
  IN  as -      read standard input
  OUT as -      write standard output

OUT is written to a new file in its directory and put in place only when
complete: on any error it is neither created nor changed. /dev/stdout and
/dev/fd/N are written through the descriptor, as - is.

Exit status: 0 on success (warnings or not), 1 on any error (bad input,
unreadable or unwritable file, a warning with --strict), 2 on a usage error.

Report problems as "Reporting problems" in natjoin's README.md says (in the
source, or installed in share/doc/natjoin/).
)";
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
