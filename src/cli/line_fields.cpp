/*
 * Measures text in terminal columns and builds a line that keeps within a given width, dropping
 * fields from the end. The progress line relies on this so that its text does not wrap.
 */
#include "cli/line_fields.hpp"

#include <string_view>

namespace natjoin {

std::size_t columnsOf(std::string_view text) {
  std::size_t used = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: the two bytes C3 A9 count as
  // one column.
  for (const char c : text) used += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return used;
}

std::string fieldsThatFit(std::span<const std::string> fields, std::size_t columns) {
  std::string line;
  if (fields.empty()) return line;
  if (columnsOf(fields[0]) > columns) {
    // The words of the first field that fit, up to the space before the
    // first that does not.
    const std::string_view first = fields[0];
    std::size_t end = 0;
    // Tries each cut before a space. With 20 columns, "natjoin: reading standard input" has cuts
    // at 8, 16 and 25, so "natjoin: reading" is kept. If no cut fits, end stays 0 and the line is
    // empty.
    for (std::size_t space = first.find(' '); space != std::string_view::npos && space > 0;
         space = first.find(' ', space + 1)) {
      if (columnsOf(first.substr(0, space)) > columns) break;
      end = space;
    }
    return std::string(first.substr(0, end));
  }
  line = fields[0];
  std::size_t used = columnsOf(line);
  for (const std::string& field : fields.subspan(1)) {
    // The 2 is for the ", " before the field. The loop stops at the first field too wide, even if
    // a later one would fit, so what is shown is an unbroken run from the first.
    const std::size_t width = columnsOf(field) + 2;
    if (used + width > columns) break;
    line += ", ";
    line += field;
    used += width;
  }
  return line;
}

}  // namespace natjoin
