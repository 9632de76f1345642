/*
 * Turns a named table's header into a checked Operand, and builds the error for a row with too few
 * values. The two steps are linked by headerFault: loadOperand stores it when a review is asked
 * for, and shortRow then blames the header instead of the row. Without a review it stays empty and
 * the row is blamed.
 */
#include "checks/operand.hpp"

#include <vector>

#include "checks/header_check.hpp"
#include "errors/diagnostics.hpp"
#include "format/header_line.hpp"

namespace natjoin {

Operand loadOperand(const LineOrigins& file, const TableBlock& block, HeaderReview* review) {
  // The second argument is true just when a review is wanted, the one case in which header.texts
  // is used below.
  HeaderLine header = parseHeader(block.header, review != nullptr);
  const std::string name = quoted(block.name);
  auto fail = [&](const std::string& what) { return errorAt(file, block.headerLine, what, block.header); };
  if (header.names.empty()) {
    throw fail("header of table " + name + " lists no attributes; expected a line such as " +
               printable(block.name) + "(id int, name text)");
  }
  // Comes before the count check so that a trailing comma gets its own message, whatever the
  // counts are.
  if (header.endsInComma) throw fail("attribute list of table " + name + " ends in a comma");
  if (header.declared != static_cast<std::int64_t>(header.names.size())) {
    throw fail("header of table " + name + " lists " + plural(header.names.size(), "attribute") +
               " but its " + plural(static_cast<std::size_t>(header.declared - 1), "comma") + " declare " +
               std::to_string(header.declared) + "; a comma may only separate attributes");
  }
  Operand op;
  // The operand only points to the block, which must outlive it.
  op.block = &block;
  // Moved only after the checks above, which still read header.names; from here on the names and
  // types are found in op, which is why the review takes them from there.
  op.attributes.names = std::move(header.names);
  op.attributes.types = std::move(header.types);
  if (review != nullptr) {
    *review = reviewHeader(block.header, header.texts, op.attributes);
    op.headerFault = review->fault;
  }
  return op;
}

Error shortRow(const LineOrigins& file, const Operand& operand, std::size_t line, std::string_view text,
               std::size_t found) {
  const TableBlock& block = *operand.block;
  const std::string declares =
      "table " + quoted(block.name) + " declares " + plural(operand.attributes.size(), "attribute");
  if (!operand.headerFault.empty()) {
    const Error e = errorAt(file, block.headerLine,
                            "header of " + declares + " but " + operand.headerFault + "; the row at line " +
                                std::to_string(line) + " has " + plural(found, "value"),
                            block.header);
    // Keeps the first of e's notes and adds the short row after it; this relies on errorAt giving
    // at least one note.
    return Error(e.what(), {e.notes().front(), lineShown(line, text)});
  }
  const Error e = errorAt(file, line,
                          "row has " + plural(found, "value") + " but " + declares +
                              (text.ends_with(',') ? "; the comma at its end adds no value" : ""),
                          text);
  std::vector<std::string> notes = e.notes();
  // For the row "1,Ann," the note shows "1,Ann,,", the form in which the last value is empty.
  if (text.ends_with(',')) {
    notes.push_back("  a row that ends in an empty value ends in two commas: " +
                    quoted(std::string(text) + ","));
  }
  // Tested before the tab check, since a line of only tabs would match both. An empty text is
  // excluded because the search returns npos for it too.
  if (!text.empty() && text.find_first_not_of(" \t") == std::string_view::npos) {
    notes.push_back("  the line holds only spaces or tabs: a blank line, which ends a table, must be empty");
  } else if (text.find('\t') != std::string_view::npos) {
    notes.push_back("  values are separated by commas only; this row holds tabs");
  }
  return Error(e.what(), std::move(notes));
}

}  // namespace natjoin
