#include "table/read.hpp"

#include <ios>
#include <istream>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "format/block.hpp"
#include "format/header_line.hpp"
#include "format/split.hpp"

namespace natjoin {

std::optional<Table> readTable(StreamLines& in) {
  const auto block = readBlock(in);
  if (!block) return std::nullopt;
  HeaderLine header = parseHeader(block->header);
  if (header.declared > std::numeric_limits<std::int32_t>::max()) {
    throw TableError("header line declares more than 2147483647 attributes",
                     static_cast<std::int64_t>(block->headerLine));
  }
  Table table(std::string(header.name), static_cast<std::int32_t>(header.declared));
  table.setAttribs(std::move(header.names), std::move(header.types));
  LineReader rows(block->body);
  std::vector<std::string_view> values;
  while (const auto line = rows.next()) {
    values.clear();
    splitAtCommas(*line, values);
    table.insertRow(std::span<const std::string_view>(values));
  }
  return table;
}

std::optional<Table> readTable(std::string_view text) {
  StreamLines in(text);
  return readTable(in);
}

std::optional<Table> readTable(std::istream& in) {
  // The block's lines, each with the line feed it ended in, read here only
  // up to the blank line that ends the block; LineReader then applies the
  // same rules as to a whole input file (a CR is dropped only before a LF).
  std::string block;
  std::string line;
  while (std::getline(in, line)) {
    const bool endedInLineFeed = !in.eof();
    const bool blank = line.empty() || (endedInLineFeed && line == "\r");
    if (blank && !block.empty()) break;
    if (blank) continue;
    block += line;
    if (endedInLineFeed) block += '\n';
  }
  if (in.bad()) throw std::ios_base::failure("natjoin::readTable: the stream could not be read");
  StreamLines lines(block);
  return readTable(lines);
}

}  // namespace natjoin
