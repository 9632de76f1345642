#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/line_reader.hpp"
#include "table/table.hpp"

namespace natjoin {

// The input's text format, read without judging it: these functions accept
// every line and split it by the format's rules. Whether a table is fit to be
// joined is decided by the query (query.hpp), and only for the tables it
// names.

// Pieces of text between commas. An empty piece stands between two adjacent
// commas and before a leading comma; a trailing comma adds no piece; empty
// text gives no piece. Nothing is trimmed.
void splitAtCommas(std::string_view text, std::vector<std::string_view>& pieces);

// The first `limit` pieces of text as splitAtCommas gives them (fewer if the
// text has fewer), appended to pieces; returns how many were appended.
std::size_t splitFirstPieces(std::string_view text, std::size_t limit, std::vector<std::string_view>& pieces);

// Table names of a query line: the text between its first "(" and its first
// ")" (to the end of the line when ")" stands first or is missing; the whole
// line when it has no "("), split at commas.
std::vector<std::string_view> parseQuery(std::string_view line);

// A header line as the format reads it.
struct Header {
  std::string_view name;      // everything before the first "(", the whole line without one
  std::int64_t declared = 0;  // 1 + the number of commas anywhere in the line
  std::vector<std::string> names;
  std::vector<std::string> types;
  bool endsInComma = false;  // the attribute list ends in a comma and nothing else but spaces
};

// The attribute text runs from after the first "(" to the line's last
// character, which is dropped whatever it is. Each attribute is a name up to
// the first space and a type up to the next comma; spaces after a comma are
// skipped.
Header parseHeader(std::string_view line);

// One table block located in the input: its header line and its value lines,
// held as views into the input text.
struct TableBlock {
  std::string_view header;
  std::size_t headerLine = 0;
  std::string_view name;  // Header::name, found without parsing the rest
  std::string_view body;  // the value lines with their line ends, none of them blank
  std::size_t firstRowLine = 0;
  std::size_t rowCount = 0;  // the number of value lines
};

// Reads the next block: skips blank lines, takes the header line, then value
// lines up to a blank line (consumed) or the end of the text. Nothing when
// only blank lines were left.
std::optional<TableBlock> readBlock(LineReader& in);

// Reads the next block and builds a Table of it by the format's rules:
// declared count from the commas, attributes as parsed, one row per value
// line with every value the line holds. Nothing is validated; a declared
// count past the signed 32-bit range throws TableError.
std::optional<Table> readTable(LineReader& in);

}  // namespace natjoin
