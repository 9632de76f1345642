#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "delimited/record_reader.hpp"
#include "errors/line_origins.hpp"
#include "format/byte_source.hpp"

namespace natjoin {

// A table read from a delimited file: the name the query knows it by, the
// file's name for messages, and the file's bytes.
struct DelimitedTable {
  std::string name;
  std::string file;
  const ByteSource* source = nullptr;
};

// Writes, through `write`, an input of the text form that joins `tables`
// left to right, and returns how its lines name the files' lines
// (`input` names the input itself). The input is the query line of the
// tables' names; then, for each name's first place in the query, the
// table's block: a header line of its names, each of type text, and a
// line of values for each record of the file, with a blank line between
// blocks. Names and values are escaped as escaped_values.hpp says, so
// that every byte of them is joined as it stands. A name that stands more
// than once is one table, read once (a self-join).
//
// Throws Error at the file's line where it is not a table: an empty file,
// a header with an empty or repeated name, a row of more or fewer values
// than the header has names, and every fault of the form (RecordReader).
// Bytes go to `write` a megabyte or so at a time.
LineOrigins writeTextForm(std::string input, std::span<const DelimitedTable> tables, Delimited form,
                          const std::function<void(std::string_view)>& write);

}  // namespace natjoin
