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

  // --csv, --tsv: the tables are files of that form, one table each, in
  // `tables` ("-" is standard input, at most once), joined left to right;
  // the result goes to `output` (-o, else standard output), in that form
  // unless --format says another. `input` is then empty.
  enum class Input { Text, Csv, Tsv };
  Input inputForm = Input::Text;
  std::vector<std::string> tables;

  bool quiet = false;       // -q: no warnings
  bool strict = false;      // --strict: any warning is an error
  bool resultOnly = false;  // -r: OUT holds the result table alone

  // --format: the form of the result. Csv and Tsv write the result alone,
  // as -r does; header false (--no-header) leaves out their row of names.
  enum class Format { Text, Csv, Tsv };
  Format format = Format::Text;
  bool header = true;
  // Whether OUT holds the result alone, without the copy of IN.
  bool resultAlone() const { return resultOnly || format != Format::Text; }

  // -S: the most memory that held right operands may take, in bytes or as
  // a percentage of physical memory; neither: the default (see run.cpp).
  // bufferGiven is -S as it was written, for messages about it.
  std::uint64_t bufferBytes = 0;
  unsigned bufferPercent = 0;
  std::string bufferGiven;
  std::string tempDirectory;  // -T; empty: $TMPDIR, else /tmp
};

// Parses the arguments after the program's name. Options may stand before,
// between or after the paths; "--" ends them, and "-" alone is a path.
// Fewer or more than two paths (for --csv and --tsv: no file, or standard
// input twice), an unknown option, --no-header with the text form, -o
// without --csv or --tsv, and the text form's result for them, throw
// UsageError.
Options parseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string helpText();
// The text of --version.
std::string versionText();

}  // namespace natjoin
