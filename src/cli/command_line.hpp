#pragma once

#include <string>
#include <vector>

namespace natjoin {

struct Options {
  enum class Action { Join, Help, Version };
  Action action = Action::Join;
  bool explain = false;
  unsigned threads = 0;  // 0: as many as the CPUs this process may use
  bool progress = true;  // a progress line on a terminal's standard error (not with -q)
  std::string input;     // "-" is standard input
  std::string output;    // "-" is standard output

  bool quiet = false;       // -q: no warnings
  bool strict = false;      // --strict: any warning is an error
  bool resultOnly = false;  // -r: OUT holds the result table alone
};

// Parses the arguments after the program's name. Options may stand before,
// between or after the two paths; "--" ends them, and "-" alone is a path.
// Fewer or more than two paths, or an unknown option, throw UsageError.
Options parseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string helpText();
// The text of --version.
std::string versionText();

}  // namespace natjoin
