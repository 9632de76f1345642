#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "line_reader.hpp"

namespace natjoin {

// The input's text format is read without judging it: the functions of
// this folder accept every line and split it by the format's rules.
// Whether a table is fit to be joined is decided by the query, and only for
// the tables it names.

// One table block located in the input: its header line and its value lines,
// held as views into the input text.
struct TableBlock {
  std::string_view header;
  std::size_t headerLine = 0;
  std::string_view name;  // HeaderLine::name, found without parsing the rest
  std::string_view body;  // the value lines with their line ends, none of them blank
  std::size_t firstRowLine = 0;
  std::size_t rowCount = 0;  // the number of value lines
};

// Reads the next block: skips blank lines, takes the header line, then value
// lines up to a blank line (consumed) or the end of the text. Nothing when
// only blank lines were left.
std::optional<TableBlock> readBlock(LineReader& in);

}  // namespace natjoin
