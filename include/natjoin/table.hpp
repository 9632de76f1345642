#pragma once

// natjoin's table library: Table, its natural join (operator+) and its text
// form (operator<<). Reading tables is in <natjoin/read.hpp>. Needs C++20.

// A build older than C++20 stops here with one clear message, rather than
// with errors deep in <span> or a defaulted operator==. The pkg-config
// flags name no standard, since they would lower a newer one that the
// program chose: the program's own build names it.
#if __cplusplus < 202002L
#error "natjoin's headers need C++20 or newer: compile with -std=c++20 (or later)"
#endif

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
  // With the 1-based line of the text it was read from.
  TableError(const std::string& what, std::int64_t line) : std::runtime_error(what), line_(line) {}
  // The 1-based line that the error is about, of the text the table was
  // read from (of the table's own lines, read from a stream); 0 when it is
  // about no line.
  std::int64_t line() const noexcept { return line_; }

 private:
  std::int64_t line_ = 0;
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

  // In-place readers. Views stay valid until the next insertRow on this
  // table, or setAttribs for the attribute lists.
  const std::vector<std::string>& attribList() const noexcept { return attribs; }
  const std::vector<std::string>& typeList() const noexcept { return attribsType; }
  std::span<const std::string> attributes() const noexcept { return attribs; }
  std::span<const std::string> attributeTypes() const noexcept { return attribsType; }

  // The values of one row, in place: row(i)[k] is value(i, k).
  class RowView {
   public:
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Requires k < size(); throws TableError otherwise.
    std::string_view operator[](std::size_t k) const;

    class iterator {
     public:
      using value_type = std::string_view;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      std::string_view operator*() const { return (*row_)[k_]; }
      iterator& operator++() {
        ++k_;
        return *this;
      }
      iterator operator++(int) {
        iterator was = *this;
        ++k_;
        return was;
      }
      bool operator==(const iterator&) const = default;

      // Value k of the row, which must outlive the iterator.
      iterator(const RowView* row, std::size_t k) : row_(row), k_(k) {}

     private:
      const RowView* row_ = nullptr;
      std::size_t k_ = 0;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size_); }

    // Requires 0 <= row < table.getRowNum(); throws TableError otherwise.
    RowView(const Table& table, std::int32_t row) : table_(&table), row_(row), size_(table.rowSize(row)) {}

   private:
    const Table* table_;
    std::int32_t row_;
    std::size_t size_;
  };
  // Requires 0 <= i < getRowNum(); throws TableError otherwise.
  RowView row(std::int32_t i) const { return RowView(*this, i); }
  // Each requires 0 <= row < getRowNum(), and value() 0 <= k <
  // rowSize(row); each throws TableError otherwise.
  std::size_t rowSize(std::int32_t row) const;
  std::string_view value(std::int32_t row, std::size_t k) const;

  // Natural join with right as the right operand, a new table named
  // "result": the left operand's attributes, then the right operand's
  // that are in no pair (see findPairs); one row per matching pair of rows,
  // in the order of a nested loop over the left rows, then the right rows.
  // Throws TableError for an operand that holds fewer attributes or values
  // than it declares.
  [[nodiscard]] Table operator+(const Table& right) const;

  // Equal in name, declared count, attribute lists, and rows value by value.
  bool operator==(const Table&) const = default;

  // Bytes that every value of the table lies within, for readers of the
  // values in place; they stay valid as value() views do.
  std::string_view valueBytes() const noexcept { return bytes_; }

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
