/*
 * Keeps the values of all rows back to back in one byte string and finds them through two lists of
 * running ends: valueEnds_ holds byte offsets, rowEnds_ holds value counts. Inserting extends all
 * three; reading goes from row to value number to byte range. Rows may be shorter or longer than
 * the declared count, so checkedWidth tests a table before a caller relies on that width.
 */
#include "natjoin/table.hpp"

#include <limits>
#include <string>
#include <utility>

#include "table/table_internals.hpp"

namespace natjoin {

Table::Table(std::string tableName, std::int32_t declaredCount)
    : name(std::move(tableName)), attribNum(declaredCount) {}

void Table::setAttribs(std::vector<std::string> names, std::vector<std::string> types) {
  attribs = std::move(names);
  attribsType = std::move(types);
}

namespace {

template <typename Strings>
void appendRow(std::string& bytes, std::vector<std::size_t>& valueEnds, std::vector<std::size_t>& rowEnds,
               std::int32_t& rowNum, const Strings& row) {
  // Tested before anything is appended, so a refused row leaves the table as it was.
  if (rowNum == std::numeric_limits<std::int32_t>::max()) {
    throw TableError("table would hold more than 2147483647 rows");
  }
  for (const auto& v : row) {
    bytes.append(v.data(), v.size());
    valueEnds.push_back(bytes.size());
  }
  rowEnds.push_back(valueEnds.size());
  ++rowNum;
}

}  // namespace

void Table::insertRow(const std::vector<std::string>& row) {
  appendRow(bytes_, valueEnds_, rowEnds_, rowNum, row);
}

void Table::insertRow(std::span<const std::string_view> row) {
  appendRow(bytes_, valueEnds_, rowEnds_, rowNum, row);
}

// Rows of 2 and 3 values give rowEnds_ {2, 5}, so row 1 starts at value 2. The row is not
// range-checked here; callers go through rowSize first.
std::size_t Table::firstValueOf(std::int32_t row) const {
  return row == 0 ? 0 : rowEnds_[static_cast<std::size_t>(row) - 1];
}

std::size_t Table::rowSize(std::int32_t row) const {
  if (row < 0 || row >= rowNum) throw TableError("row index out of range");
  return rowEnds_[static_cast<std::size_t>(row)] - firstValueOf(row);
}

std::string_view Table::value(std::int32_t row, std::size_t k) const {
  if (k >= rowSize(row)) throw TableError("value index out of range");
  const std::size_t v = firstValueOf(row) + k;
  // Values "ab" and "c" give valueEnds_ {2, 3}, so v = 1 covers bytes 2 up to 3. The view points
  // into bytes_, and a later insertRow may move those bytes.
  const std::size_t begin = v == 0 ? 0 : valueEnds_[v - 1];
  return std::string_view(bytes_).substr(begin, valueEnds_[v] - begin);
}

std::string_view Table::RowView::operator[](std::size_t k) const { return table_->value(row_, k); }

std::size_t checkedWidth(const Table& table) {
  if (table.getAttribNum() < 0) {
    throw TableError("table " + table.getName() + " has a negative attribute count");
  }
  const auto count = static_cast<std::size_t>(table.getAttribNum());
  if (table.attribList().size() < count || table.typeList().size() < count) {
    throw TableError("table " + table.getName() + " has fewer attributes than it declares");
  }
  // Rows longer than the declared count pass; a count of 0 needs no scan.
  for (std::int32_t r = 0; count > 0 && r < table.getRowNum(); ++r) {
    if (table.rowSize(r) < count) {
      throw TableError("row " + std::to_string(r) + " of table " + table.getName() +
                       " has fewer values than the table declares");
    }
  }
  return count;
}

std::vector<std::string> Table::getRow(std::int32_t i) const {
  const std::size_t n = rowSize(i);
  std::vector<std::string> row;
  row.reserve(n);
  for (std::size_t k = 0; k < n; ++k) row.emplace_back(value(i, k));
  return row;
}

}  // namespace natjoin
