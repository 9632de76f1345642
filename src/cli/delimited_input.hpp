#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "errors/line_origins.hpp"
#include "exec/progress.hpp"
#include "format/joined_source.hpp"
#include "io/input_file.hpp"

namespace natjoin {

// The name that a file's table goes by: the file's name without its
// directory and its last extension ("orders" for data/orders.csv), and
// "stdin" for standard input ("-").
std::string tableNameOf(const std::string& path);

// What a query reads, and how messages name its lines: IN; or the tables
// of a --csv or --tsv run as one input of the text form, made of the
// files' own rows where the text form reads them as they stand and of
// rows written escaped to a file without a name, whose lines name the
// files' lines.
struct QueryInput {
  std::vector<std::unique_ptr<const InputFile>> files;  // IN; or the tables' files, then the spool
  std::unique_ptr<const JoinedSource> joined;           // the tables' input
  LineOrigins origins;
  // Whether a value of the tables' rows is held escaped: else only names
  // are, and the values are written as they stand.
  bool escapedValues = false;

  const ByteSource& source() const {
    return joined != nullptr ? static_cast<const ByteSource&>(*joined) : *files.front();
  }
  // IN, for the text form.
  const InputFile* text() const { return joined == nullptr ? files.front().get() : nullptr; }
  // Throws Error when a file that was read is no longer as it was opened
  // (see InputFile::checkUnchanged): the output would not match it.
  void checkUnchanged(int output) const {
    for (const auto& file : files) file->checkUnchanged(output);
  }
};

// IN (options.input).
QueryInput readText(const Options& options, Progress* progress);

// Reads every file of options.tables once, in the order given. A file
// named twice (by the same path, or by another path to the same file) is
// one table, read once. Throws UsageError for two files whose tables
// would have the same name, and Error for a file that cannot be read or
// is not a table of the form.
// Plain rows are scanned on up to `threads` threads.
QueryInput readDelimited(const Options& options, unsigned threads, Progress* progress);

}  // namespace natjoin
