#pragma once

// natjoin's table library: Table, its natural join (operator+) and its text
// form (operator<<). Reading tables is in <natjoin/read.hpp>. Needs C++20.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace natjoin {

// Thrown by the table model when a table does not meet what an operation
// requires of it (a short row, a negative attribute count, a row count past
// the signed 32-bit range). The model never reads past the end of a list.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A named relational table held wholly in memory; every name, type and value
// is a byte string that is compared exactly and never interpreted.
//
// Builders follow one order: construct with a name and a declared attribute
// count, call setAttribs once, then insertRow once per row.
//
// attribNum is the declared count and is never compared with the lengths of
// the attribute lists or of the rows: the writer puts out exactly attribNum
// attributes and values, and a row may hold more values than that.
//
// Rows are stored compactly (one byte buffer for every value of the table and
// an end offset per value) instead of one heap string per value; the
// accessors still hand out copies, and value() reads a value in place.
class Table {
 public:
  Table(std::string tableName, std::int32_t declaredCount);
  // A value type: copies are deep, and a query folds with acc = acc + t.
  Table(const Table&) = default;
  Table(Table&&) noexcept = default;
  Table& operator=(const Table&) = default;
  Table& operator=(Table&&) noexcept = default;
  ~Table() = default;

  // Replaces both attribute lists; lengths are not compared with each other
  // or with attribNum.
  void setAttribs(std::vector<std::string> names, std::vector<std::string> types);

  // Appends a row of any length. Throws TableError once rowNum would pass the
  // signed 32-bit range.
  void insertRow(const std::vector<std::string>& row);
  void insertRow(std::span<const std::string_view> row);

  std::string getName() const { return name; }
  std::int32_t getAttribNum() const noexcept { return attribNum; }
  std::int32_t getRowNum() const noexcept { return rowNum; }
  std::vector<std::string> getAttribs() const { return attribs; }
  std::vector<std::string> getAttribsType() const { return attribsType; }
  // Requires 0 <= i < getRowNum(); throws TableError otherwise.
  std::vector<std::string> getRow(std::int32_t i) const;

  // In-place readers for the join and the writer. Views stay valid until the
  // next insertRow on this table.
  const std::vector<std::string>& attribList() const noexcept { return attribs; }
  const std::vector<std::string>& typeList() const noexcept { return attribsType; }
  // Each requires 0 <= row < getRowNum(), and value() 0 <= k <
  // rowSize(row); each throws TableError otherwise.
  std::size_t rowSize(std::int32_t row) const;
  std::string_view value(std::int32_t row, std::size_t k) const;
  // Every value of the table lies within these bytes.
  std::string_view storage() const noexcept { return bytes_; }

  // Natural join with right as the right operand, a new table named
  // "result": the left operand's attributes, then the right operand's
  // that are in no pair (see findPairs); one row per matching pair of rows,
  // in the order of a nested loop over the left rows, then the right rows.
  // Throws TableError for an operand that holds fewer attributes or values
  // than it declares.
  [[nodiscard]] Table operator+(const Table& right) const;

  // Equal in name, declared count, attribute lists, and rows value by value.
  bool operator==(const Table&) const = default;

 private:
  std::size_t firstValueOf(std::int32_t row) const;

  std::string name;
  std::int32_t attribNum;
  std::int32_t rowNum = 0;
  std::vector<std::string> attribs;
  std::vector<std::string> attribsType;
  // Every value of every row, back to back, in row order.
  std::string bytes_;
  // valueEnds_[v] is the end offset in bytes_ of value v (values numbered
  // across rows); value v starts where value v - 1 ends.
  std::vector<std::size_t> valueEnds_;
  // rowEnds_[r] is one past the number of row r's last value; rowEnds_.size()
  // == rowNum always.
  std::vector<std::size_t> rowEnds_;
};

// Writes the table in the text form with "\n" line ends. Throws TableError,
// before writing anything, for a table that the form cannot show: a negative
// attribNum, or fewer than attribNum attribute names, types or values in a
// row. The stream is not flushed: its owner decides when bytes leave.
std::ostream& operator<<(std::ostream& out, const Table& table);

}  // namespace natjoin
