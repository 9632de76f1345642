/*
 * Cuts the text of an input into table blocks, and lines into names, types and values. readBlock()
 * takes the next run of non-empty lines as header and body; parseHeader() and the splitting
 * functions then work on single lines. Mismatches are recorded here and left to the caller to
 * judge: parseHeader() gives both the attributes it listed and the number the commas declare, and
 * splitFirstPieces() returns how many pieces it found.
 */
#include "driver/table_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "table/table_error.hpp"

namespace natjoin {

void splitAtCommas(std::string_view text, std::vector<std::string_view>& pieces) {
  splitFirstPieces(text, std::numeric_limits<std::size_t>::max(), pieces);
}

namespace {

// Position of the first "," in text, or npos. Values are mostly a few bytes
// long, so this looks at eight bytes at a time in a register instead of
// calling memchr once per value.
std::size_t findComma(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  constexpr std::uint64_t kCommas = kOnes * ',';
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // The lowest bits hold the first byte only on a little-endian machine; elsewhere the loop below
  // does all the work, as it does for the last 0 to 7 bytes.
  for (; std::endian::native == std::endian::little && i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    // XOR turns a comma into a zero byte. In "ab,cdefg" that is byte 2, so bit 23 is the lowest
    // one flagged, and 23 / 8 gives position 2.
    const std::uint64_t x = word ^ kCommas;
    // The lowest byte of x that is zero sets the lowest flagged bit; bytes
    // above it may be flagged wrongly, which the lowest bit ignores.
    const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
    if (zeros != 0) return i + static_cast<std::size_t>(std::countr_zero(zeros) / 8);
  }
  for (; i < n; ++i) {
    if (p[i] == ',') return i;
  }
  return std::string_view::npos;
}

}  // namespace

// Adds to pieces without clearing it. An empty piece between commas counts, but nothing is added
// after a trailing comma: "a,,b" gives 3 pieces, "a," gives 1 and an empty text none. Text beyond
// the limit is left unread.
std::size_t splitFirstPieces(std::string_view text, std::size_t limit,
                             std::vector<std::string_view>& pieces) {
  std::size_t taken = 0;
  while (!text.empty() && taken < limit) {
    const std::size_t comma = findComma(text);
    ++taken;
    if (comma == std::string_view::npos) {
      pieces.push_back(text);
      break;
    }
    pieces.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  return taken;
}

std::vector<std::string_view> parseQuery(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = line.find(')');
  // Positions as signed numbers: a missing "(" counts as -1, a missing ")"
  // as the line's length.
  const std::size_t begin = open == std::string_view::npos ? 0 : open + 1;
  const bool closeAfterOpen =
      close == std::string_view::npos || open == std::string_view::npos || close > open;
  std::string_view text = line.substr(begin);
  // A ")" ahead of the "(" is ignored: "x)A(B,C" gives "B,C".
  if (closeAfterOpen && close != std::string_view::npos) text = line.substr(begin, close - begin);
  std::vector<std::string_view> names;
  splitAtCommas(text, names);
  return names;
}

Header parseHeader(std::string_view line) {
  Header h;
  const std::size_t open = line.find('(');
  h.name = line.substr(0, open);
  h.declared = 1 + std::count(line.begin(), line.end(), ',');

  // From after the "(" up to the line's last character, which is dropped.
  const std::size_t begin = open == std::string_view::npos ? 0 : open + 1;
  std::string_view text;
  // At least one character must remain besides the dropped one: "T()" gives no text, "T(a)" gives
  // "a".
  if (begin + 2 <= line.size()) text = line.substr(begin, line.size() - 1 - begin);

  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::size_t comma = text.find(',');
    std::string_view type;
    if (space != std::string_view::npos) {
      type = comma != std::string_view::npos && comma > space ? text.substr(space + 1, comma - space - 1)
                                                              : text.substr(space + 1);
    } else {
      type = text.substr(0, comma);
    }
    h.names.emplace_back(text.substr(0, space));
    h.types.emplace_back(type);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // Spaces after a comma have to go, or the next round would find a space at 0 and take an empty
    // name.
    const std::size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    if (text.empty()) h.endsInComma = true;
  }
  return h;
}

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
    const std::size_t before = in.offset();
    const auto row = in.next();
    if (!row || row->empty()) {
      // The body stops before the empty line that ends the block, though the reader has already
      // passed it. A header without rows gives an empty body.
      bodyEnd = before;
      break;
    }
    ++block.rowCount;
  }
  block.body = in.text().substr(bodyBegin, bodyEnd - bodyBegin);
  return block;
}

std::optional<Table> readTable(LineReader& in) {
  const auto block = readBlock(in);
  if (!block) return std::nullopt;
  Header header = parseHeader(block->header);
  // Tested before the cast below, whose type could not hold a larger number.
  if (header.declared > std::numeric_limits<std::int32_t>::max()) {
    throw TableError("header line declares more than 2147483647 attributes");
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

}  // namespace natjoin
