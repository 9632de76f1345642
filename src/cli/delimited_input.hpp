#pragma once

#include <memory>
#include <string>

#include "cli/command_line.hpp"
#include "errors/line_origins.hpp"
#include "exec/progress.hpp"
#include "io/input_file.hpp"

namespace natjoin {

// The name that a file's table goes by: the file's name without its
// directory and its last extension ("orders" for data/orders.csv), and
// "stdin" for standard input ("-").
std::string tableNameOf(const std::string& path);

// What a query reads, and how messages name its lines: IN, or the tables
// of a --csv or --tsv run, written in the text form to a file without a
// name, whose lines name the files' lines.
struct QueryInput {
  std::unique_ptr<const InputFile> input;
  LineOrigins origins;
};

// IN (options.input).
QueryInput readText(const Options& options, Progress* progress);

// Reads every file of options.tables once, in the order given. A file
// named twice (by the same path, or by another path to the same file) is
// one table, read once. Throws UsageError for two files whose tables
// would have the same name, and Error for a file that cannot be read or
// is not a table of the form.
QueryInput readDelimited(const Options& options, Progress* progress);

}  // namespace natjoin
