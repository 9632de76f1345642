#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "format/stream_lines.hpp"

namespace natjoin {

// The input's text format is read without judging it: the functions of
// this folder accept every line and split it by the format's rules.
// Whether a table is fit to be joined is decided by the query, and only for
// the tables it names.

// One table block located in the input: its header line, and where its value
// lines are. The header is a view into the input text or into a copy kept
// by the reader; the value lines are a view only while `held`.
struct TableBlock {
  std::string_view header;
  std::size_t headerLine = 0;
  std::string_view name;  // HeaderLine::name, found without parsing the rest
  // The value lines with their line ends, none of them blank, at bodyOffset
  // in the input, bodySize bytes; `body` holds them when `held`.
  std::string_view body;
  std::uint64_t bodyOffset = 0;
  std::uint64_t bodySize = 0;
  bool held = false;
  std::size_t firstRowLine = 0;
  std::size_t rowCount = 0;       // the number of value lines
  std::size_t longestRow = 0;     // bytes in its longest value line, line end included
  std::vector<RowMark> rowMarks;  // RowLines::marks
};

// Reads the next block: skips blank lines, takes the header line, then value
// lines up to a blank line (consumed) or the end of the input. Nothing when
// only blank lines were left. The block is held where the input is.
inline std::optional<TableBlock> readBlock(StreamLines& in, std::uint64_t rowMarkEvery = kRowMarkEvery) {
  std::optional<std::string_view> line;
  do {
    line = in.next();
  } while (line && line->empty());
  if (!line) return std::nullopt;

  TableBlock block;
  block.header = in.keep(*line);
  block.headerLine = in.lineNumber();
  block.name = block.header.substr(0, block.header.find('('));
  block.firstRowLine = block.headerLine + 1;
  const auto bodyBegin = in.offset();
  // Rows are only passed over: a stream need not hold a long one whole.
  RowLines rows = in.skipRows(rowMarkEvery);
  const auto bodyEnd = rows.end;
  block.rowCount = rows.count;
  block.longestRow = rows.longest;
  block.rowMarks = std::move(rows.marks);
  block.bodyOffset = bodyBegin;
  block.bodySize = bodyEnd - bodyBegin;
  block.body = in.slice(bodyBegin, bodyEnd);
  block.held = in.holdsText();
  return block;
}

}  // namespace natjoin
