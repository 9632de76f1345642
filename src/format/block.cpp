/*
 * Finds one table block in a text by noting offsets around its rows, so the body is a view of the
 * text and not a copy.
 */
#include "block.hpp"

namespace natjoin {

std::optional<TableBlock> readBlock(LineReader& in) {
  std::optional<std::string_view> line;
  do {
    line = in.next();
  } while (line && line->empty());
  if (!line) return std::nullopt;

  TableBlock block;
  block.header = *line;
  block.headerLine = in.lineNumber();
  block.name = line->substr(0, line->find('('));
  block.firstRowLine = block.headerLine + 1;
  const std::size_t bodyBegin = in.offset();
  std::size_t bodyEnd = bodyBegin;
  for (;;) {
    // Taken before each read, so that the blank line ending the block is consumed but left out of
    // the body.
    const std::size_t before = in.offset();
    const auto row = in.next();
    if (!row || row->empty()) {
      bodyEnd = before;
      break;
    }
    ++block.rowCount;
  }
  block.body = in.text().substr(bodyBegin, bodyEnd - bodyBegin);
  return block;
}

}  // namespace natjoin
