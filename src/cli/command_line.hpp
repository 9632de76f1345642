#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace natjoin {

struct Options {
  enum class Action { Join, Help, Version };
  Action action = Action::Join;
  bool explain = false;
  unsigned threads = 0;  // 0: as many as the CPUs this process may use
  bool progress = true;  // --no-progress: no progress line on a terminal (-q gives none either)
  std::string input;     // "-" is standard input
  std::string output;    // "-" is standard output

  bool quiet = false;       // -q: no warnings
  bool strict = false;      // --strict: any warning is an error
  bool resultOnly = false;  // -r: OUT holds the result table alone

  // -S: the most memory that held right operands may take, in bytes or as
  // a percentage of physical memory; neither: the default (see run.cpp).
  std::uint64_t bufferBytes = 0;
  unsigned bufferPercent = 0;
  std::string tempDirectory;  // -T; empty: $TMPDIR, else /tmp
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
