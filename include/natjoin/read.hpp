#pragma once

// Reading tables in natjoin's text form: a header line such as
// Emp(name text, dept int), then one line of comma-separated values per
// row; a blank line (one with no characters) or the end of the input ends
// the table. Lines end in LF or CR LF.

#include <iosfwd>
#include <optional>
#include <string_view>

#include "table.hpp"

namespace natjoin {

// Reads the next table from in's current position, as natjoin reads the
// tables of its input file: blank lines before the header line are
// skipped, and the blank line that ends the table is consumed, so that
// the next call reads the next table. Gives nothing, and leaves in at its
// end, once only blank lines or nothing are left. The rows keep every
// value their line holds; nothing is validated. Throws TableError for a
// header line that declares more than 2147483647 attributes or a table of
// more than 2147483647 rows, and std::ios_base::failure when the stream
// reports a read error (badbit) rather than give back part of a table.
[[nodiscard]] std::optional<Table> readTable(std::istream& in);

// The first table of text, read by the same rules; the rest of text is
// not looked at. Gives nothing when text holds only blank lines.
[[nodiscard]] std::optional<Table> readTable(std::string_view text);

}  // namespace natjoin
