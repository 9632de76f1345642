#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "delimited/record_reader.hpp"
#include "errors/line_origins.hpp"
#include "format/byte_source.hpp"
#include "format/joined_source.hpp"
#include "format/row_lines.hpp"

namespace natjoin {

// A table read from a delimited file: the name the query knows it by, the
// file's name for messages, and the file's bytes.
struct DelimitedTable {
  std::string name;
  std::string file;
  const ByteSource* source = nullptr;
};

// A table's block of the text form, as readTables() found it: its header
// line, and its rows, which are the file's own bytes where they are plain
// (plain_rows.hpp), else were written escaped to the spool.
struct TableText {
  std::string name;
  std::string file;
  std::string headerLine;  // with its line end
  std::size_t headerFileLine = 0;
  std::size_t rowsFileLine = 0;  // where its rows begin in the file
  // The rows: [begin, end) of `source`, or of the spool when not plain.
  const ByteSource* source = nullptr;
  bool plain = false;
  bool escapedValues = false;  // a value of its rows was written escaped
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool endsInLineEnd = true;  // else a line end must follow them
  std::size_t lines = 0;
  // Of rows that all end in a line end (those written to the spool do):
  // what a scan of them as lines of the text form finds, `end` counted
  // from `begin`.
  std::optional<RowLines> scanned;
  // Of rows written to the spool: from each stretch's line on (counted
  // from 0 at the first row), rows stand for the file's lines from its
  // fileLine on.
  std::vector<LineOrigins::Stretch> stretches;
};

// Reads each table of `tables` once, in order (a name that stands twice
// is one table: a self-join): its header of names, each of type text, and
// its rows. Rows of a CSV file that are plain (found by a scan on up to
// `threads` threads) stay where they are; the others are written through
// `write`, the spool, as lines of the text form, values escaped as
// escaped_values.hpp says, each table's from where the one before ended.
//
// Throws Error at the file's line where it is not a table: an empty file,
// a header with an empty or repeated name, a row of more or fewer values
// than the header has names, and every fault of the form (RecordReader).
std::vector<TableText> readTables(std::span<const DelimitedTable> tables, Delimited form, unsigned threads,
                                  const std::function<void(std::string_view)>& write);

// The input of the text form that joins the tables named `query` (in
// order) left to right: the query line, then each table's block, a blank
// line between two; and how its lines name the files' lines (`input`
// names the input itself). `spool` holds what readTables() wrote.
struct JoinedTables {
  std::unique_ptr<const JoinedSource> source;
  LineOrigins origins;
  bool escapedValues = false;  // a value of some table's rows was written escaped
};
JoinedTables joinTables(std::string input, std::span<const std::string> query,
                        const std::vector<TableText>& tables, const ByteSource& spool);

}  // namespace natjoin
