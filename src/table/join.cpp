/*
 * Joins two in-memory tables into a new one. It checks both widths, lays views of the values out
 * in matrices, pairs the attributes, indexes the right rows, and then probes that index with one
 * left row after another. The matrices point into the operands, so both have to stay unchanged
 * until the result is filled.
 */
#include <limits>

#include "join/attributes.hpp"
#include "join/join_step.hpp"
#include "join/row_matrix.hpp"
#include "natjoin/table.hpp"
#include "table/table_internals.hpp"

namespace natjoin {

namespace {

// The first `width` attributes of a table (see checkedWidth).
AttributeList attributesOf(const Table& t, std::size_t width) {
  AttributeList a;
  // `width` must not exceed the length of either list, or the end iterator runs past it.
  a.names.assign(t.attribList().begin(), t.attribList().begin() + static_cast<std::ptrdiff_t>(width));
  a.types.assign(t.typeList().begin(), t.typeList().begin() + static_cast<std::ptrdiff_t>(width));
  return a;
}

// Views of the first `width` values of every row, in place (see
// checkedWidth).
RowMatrix matrixOf(const Table& t, std::size_t width) {
  RowMatrix m(width, t.valueBytes());
  m.reserveRows(static_cast<std::size_t>(t.getRowNum()));
  std::vector<std::string_view> row;
  for (std::int32_t r = 0; r < t.getRowNum(); ++r) {
    row.clear();
    for (std::size_t k = 0; k < width; ++k) row.push_back(t.value(r, k));
    m.addRow(row);
  }
  return m;
}

}  // namespace

Table Table::operator+(const Table& right) const {
  const std::size_t leftWidth = checkedWidth(*this);
  const std::size_t rightWidth = checkedWidth(right);
  const AttributeList leftAttributes = attributesOf(*this, leftWidth);
  const AttributeList rightAttributes = attributesOf(right, rightWidth);
  const RowMatrix leftRows = matrixOf(*this, leftWidth);
  const RowMatrix rightRows = matrixOf(right, rightWidth);
  const Pairing pairing = pairAttributes(AttributeIndex(leftAttributes), rightAttributes);
  const KeyIndex index(rightRows, pairing.rightKeys, pairing.rightSame);
  const JoinStep step(leftAttributes.size(), pairing, rightRows, index);

  AttributeList heading = leftAttributes;
  // The kept right positions shape the heading here and the rows through appendKept(), so both get
  // the same columns in the same order. Joining (A, B) with (B, C), where B has one type, keeps
  // right position 1 and gives A, B, C.
  for (const std::uint32_t j : step.kept()) {
    heading.names.push_back(rightAttributes.names[j]);
    heading.types.push_back(rightAttributes.types[j]);
  }
  // Both counts are at most INT32_MAX, so the sum fits in 64 bits.
  if (heading.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw TableError("join result would have more than 2147483647 attributes");
  }
  Table result("result", static_cast<std::int32_t>(heading.size()));
  result.setAttribs(heading.names, heading.types);

  std::vector<std::string_view> leftRow;
  std::vector<std::string_view> out;
  for (std::size_t a = 0; a < leftRows.rows(); ++a) {
    leftRow.clear();
    for (std::size_t k = 0; k < leftRows.width(); ++k) leftRow.push_back(leftRows.cell(a, k));
    for (const std::uint32_t b : step.matches(leftRow)) {
      // Started afresh for each match because appendKept() appends: otherwise a left row's second
      // match would still carry the values of its first.
      out.assign(leftRow.begin(), leftRow.end());
      step.appendKept(b, out);
      result.insertRow(out);
    }
  }
  return result;
}

}  // namespace natjoin
