/*
 * Turns a named table's block into checked input for the joins. loadOperand parses the header line
 * and settles the attribute count, rowsOf splits each line of the body against that count, and
 * shortRow words the error for a line that falls below it. The operand keeps a pointer to its
 * block, and the later functions read the block through it, so the block has to outlive the
 * operand.
 */
#include "operand.hpp"

#include <vector>

#include "block_checks.hpp"
#include "diagnostics.hpp"
#include "header_line.hpp"
#include "line_reader.hpp"
#include "split.hpp"

namespace natjoin {

Operand loadOperand(const std::string& file, const TableBlock& block) {
  HeaderLine header = parseHeader(block.header);
  const std::string name = quoted(block.name);
  auto fail = [&](const std::string& what) { return errorAt(file, block.headerLine, what, block.header); };
  if (header.names.empty()) {
    throw fail("header of table " + name + " lists no attributes; expected a line such as " +
               printable(block.name) + "(id int, name text)");
  }
  if (header.endsInComma) throw fail("attribute list of table " + name + " ends in a comma");
  // The declared count is one more than the number of commas. Two attributes with two commas give
  // declared = 3, so the message says that 2 attributes are listed but 2 commas declare 3.
  if (header.declared != static_cast<std::int64_t>(header.names.size())) {
    throw fail("header of table " + name + " lists " + plural(header.names.size(), "attribute") +
               " but its " + plural(static_cast<std::size_t>(header.declared - 1), "comma") + " declare " +
               std::to_string(header.declared) + "; a comma may only separate attributes");
  }
  Operand op;
  op.block = &block;
  op.attributes.names = std::move(header.names);
  op.attributes.types = std::move(header.types);
  return op;
}

Error shortRow(const std::string& file, const Operand& operand, std::size_t line, std::string_view text,
               std::size_t found) {
  const TableBlock& block = *operand.block;
  const std::string declares =
      "table " + quoted(block.name) + " declares " + plural(operand.attributes.size(), "attribute");
  if (!operand.headerFault.empty()) {
    // The error stands at the header line. Only its first note is kept, and the row's line is
    // added as the second, so the message also shows the row that clashed with the header.
    const Error e = errorAt(file, block.headerLine,
                            "header of " + declares + " but " + operand.headerFault + "; the row at line " +
                                std::to_string(line) + " has " + plural(found, "value"),
                            block.header);
    return Error(e.what(), {e.notes().front(), lineShown(line, text)});
  }
  return errorAt(file, line,
                 "row has " + plural(found, "value") + " but " + declares +
                     (text.ends_with(',') ? "; the comma at its end adds no value" : ""),
                 text);
}

RowMatrix rowsOf(const std::string& file, const Operand& operand, std::uint64_t rowLimit, RowWatch* watch,
                 const KeyFilter* filter) {
  const TableBlock& block = *operand.block;
  const std::size_t width = operand.attributes.size();
  RowMatrix m(width, block.body);
  // With a filter, how many rows will be kept is not known up front, so nothing is reserved.
  if (filter == nullptr) m.reserveRows(block.rowCount);
  std::vector<std::string_view> row;
  if (watch != nullptr) watch->rows(block.body);
  LineReader lines(block.body, block.firstRowLine);
  std::uint64_t rows = 0;
  while (const auto line = lines.next()) {
    row.clear();
    const std::size_t found = splitFirstPieces(*line, width, row);
    // Tested before the watch and the filter, so neither is handed a row with fewer than width
    // values.
    if (found < width) throw shortRow(file, operand, lines.lineNumber(), *line, found);
    if (watch != nullptr) watch->row(lines.lineNumber(), *line, row);
    if (filter == nullptr || filter->keeps(row)) m.addRow(row);
    // With a limit of 2, the third row makes the count 3 and throws; exactly 2 rows pass.
    if (++rows > rowLimit) {
      throw errorAt(file, lines.lineNumber(),
                    "table " + quoted(block.name) + " has more than " + std::to_string(rowLimit) + " rows",
                    *line);
    }
  }
  // Reached only when every row was whole and within the limit, since a throw above skips it.
  if (watch != nullptr) watch->finish();
  return m;
}

}  // namespace natjoin
