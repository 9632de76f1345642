#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "join/large_allocator.hpp"

namespace natjoin {

// A table's rows as the join reads them: every row exactly `width` values,
// each a view into one stretch of bytes (the storage) that belongs to
// someone else, such as the input text or a Table, and must outlive the
// matrix.
//
// Right operands are held whole, so a value's cost counts. Three layouts:
//  - lines: rows that are lines of comma-separated values. A row keeps the
//    offset of its first value (4 bytes) and the end of each value from
//    there, in 1 byte when every line is under 256 bytes and in 2 when
//    under 64 KiB; a value starts one byte past the end of the one before.
//    Two values of a short line cost 6 bytes.
//  - packed: any values in storage under 4 GiB, 8 bytes each (offset and
//    length).
//  - wide: a full 16-byte view per value.
class RowMatrix {
 public:
  RowMatrix(std::size_t width, std::string_view storage)
      : RowMatrix(width, storage, storage.size() <= std::numeric_limits<std::uint32_t>::max()) {}
  // Every value held as a full view, whatever the storage's size: the
  // layout of storage past 4 GiB, on any storage.
  static RowMatrix wide(std::size_t width, std::string_view storage) {
    return RowMatrix(width, storage, false);
  }

  // For rows that are lines of the storage, none longer than longestLine
  // bytes, whose values are the line's pieces between commas: every added
  // row's value k + 1 must start one byte after value k ends.
  static RowMatrix ofLines(std::size_t width, std::string_view storage, std::size_t longestLine) {
    RowMatrix m(width, storage);
    if (m.layout_ == Layout::packed && width > 0) {
      if (longestLine <= std::numeric_limits<std::uint8_t>::max()) {
        m.layout_ = Layout::lines8;
      } else if (longestLine <= std::numeric_limits<std::uint16_t>::max()) {
        m.layout_ = Layout::lines16;
      }
    }
    m.stride_ = sizeof(std::uint32_t) + width * m.endBytes();
    m.longestLine_ = longestLine;
    m.ofLines_ = true;
    return m;
  }

  // Whether the rows are lines of the storage (ofLines()).
  bool ofLines() const { return ofLines_; }
  // For rows that are lines: values from..to of a row as they stand in its
  // line, the commas between them included, and the comma before value
  // `from` too when there is one (from > 0).
  [[gnu::always_inline]] std::string_view lineText(std::size_t row, std::size_t from, std::size_t to) const {
    assert(ofLines_ && from <= to && to < width_);
    const std::string_view first = cell(row, from);
    const std::string_view last = cell(row, to);
    const char* begin = first.data() - (from > 0 ? 1 : 0);
    return {begin, static_cast<std::size_t>(last.data() + last.size() - begin)};
  }

  std::size_t width() const { return width_; }
  std::size_t rows() const { return rows_; }

  // Inlined wherever it is called, as lineText() and lineCell() are: a
  // result row reads its kept values here.
  [[gnu::always_inline]] std::string_view cell(std::size_t row, std::size_t k) const {
    switch (layout_) {
      case Layout::lines8:
        return lineCell<std::uint8_t>(row, k);
      case Layout::lines16:
        return lineCell<std::uint16_t>(row, k);
      case Layout::packed: {
        const Packed& p = packed_cells_[row * width_ + k];
        return {base_ + p.offset, p.length};
      }
      case Layout::wide:
        break;
    }
    return wide_cells_[row * width_ + k];
  }

  // A hint that cell (row, k) will be read soon.
  void prefetch(std::size_t row, std::size_t k) const {
    switch (layout_) {
      case Layout::lines8:
      case Layout::lines16:
        __builtin_prefetch(&lines_[row * stride_]);
        break;
      case Layout::packed:
        __builtin_prefetch(&packed_cells_[row * width_ + k]);
        break;
      case Layout::wide:
        __builtin_prefetch(&wide_cells_[row * width_ + k]);
        break;
    }
  }

  // A hint that the bytes of cell (row, k) will be read soon; reads the cell.
  void prefetchValue(std::size_t row, std::size_t k) const { __builtin_prefetch(cell(row, k).data()); }

  // Appends a row; requires values.size() == width() and every value inside
  // the storage.
  void addRow(std::span<const std::string_view> values) {
    switch (layout_) {
      case Layout::lines8:
      case Layout::lines16:
        lines_.resize(lines_.size() + stride_);
        ++rows_;
        setRow(rows_ - 1, values);
        return;
      case Layout::packed:
        for (const std::string_view v : values) packed_cells_.push_back(packedOf(v));
        break;
      case Layout::wide:
        wide_cells_.insert(wide_cells_.end(), values.begin(), values.end());
        break;
    }
    ++rows_;
  }

  // Makes the matrix `rows` rows whose values are unset (not even empty)
  // until setRow() sets them: row by row on several threads at once, each
  // row once, every row before any is read.
  void resizeRows(std::size_t rows) {
    withCells([&](auto& cells, std::size_t perRow) { cells.resize(rows * perRow); });
    rows_ = rows;
  }

  // Sets row r; the same requirements on values as addRow().
  void setRow(std::size_t r, std::span<const std::string_view> values) {
    switch (layout_) {
      case Layout::lines8:
        return setLine<std::uint8_t>(r, values);
      case Layout::lines16:
        return setLine<std::uint16_t>(r, values);
      case Layout::packed:
        for (std::size_t k = 0; k < width_; ++k) packed_cells_[r * width_ + k] = packedOf(values[k]);
        return;
      case Layout::wide:
        for (std::size_t k = 0; k < width_; ++k) wide_cells_[r * width_ + k] = values[k];
        return;
    }
  }

  void reserveRows(std::size_t rows) {
    withCells([&](auto& cells, std::size_t perRow) { cells.reserve(rows * perRow); });
  }

 private:
  // With packed false, every value is held as a full view whatever the
  // storage's size.
  RowMatrix(std::size_t width, std::string_view storage, bool packed)
      : width_(width), base_(storage.data()), layout_(packed ? Layout::packed : Layout::wide) {}

  enum class Layout : std::uint8_t { lines8, lines16, packed, wide };
  struct Packed {
    std::uint32_t offset;
    std::uint32_t length;
  };

  // Calls f with the array that holds the rows in this layout and how many
  // of its elements a row takes.
  template <typename F>
  void withCells(F&& f) {
    switch (layout_) {
      case Layout::lines8:
      case Layout::lines16:
        return f(lines_, stride_);
      case Layout::packed:
        return f(packed_cells_, width_);
      case Layout::wide:
        return f(wide_cells_, width_);
    }
  }

  std::size_t endBytes() const { return layout_ == Layout::lines8 ? 1 : layout_ == Layout::lines16 ? 2 : 0; }

  Packed packedOf(std::string_view v) const {
    return Packed{static_cast<std::uint32_t>(v.data() - base_), static_cast<std::uint32_t>(v.size())};
  }

  // A line row is its first value's offset, then each value's end measured
  // from that offset, as End.
  template <typename End>
  [[gnu::always_inline]] std::string_view lineCell(std::size_t row, std::size_t k) const {
    const unsigned char* at = &lines_[row * stride_];
    std::uint32_t first;
    std::memcpy(&first, at, sizeof first);
    End ends[2] = {0, 0};
    if (k == 0) {
      std::memcpy(&ends[1], at + sizeof first, sizeof(End));
    } else {
      std::memcpy(ends, at + sizeof first + (k - 1) * sizeof(End), 2 * sizeof(End));
    }
    const std::size_t begin = k == 0 ? 0 : std::size_t{ends[0]} + 1;
    return {base_ + first + begin, ends[1] - begin};
  }

  template <typename End>
  void setLine(std::size_t r, std::span<const std::string_view> values) {
    unsigned char* at = &lines_[r * stride_];
    const char* first = values[0].data();
    const auto offset = static_cast<std::uint32_t>(first - base_);
    std::memcpy(at, &offset, sizeof offset);
    at += sizeof offset;
    for (std::size_t k = 0; k < width_; ++k) {
      assert(k == 0 || values[k].data() == values[k - 1].data() + values[k - 1].size() + 1);
      const std::size_t end = static_cast<std::size_t>(values[k].data() - first) + values[k].size();
      assert(end <= longestLine_);
      const auto e = static_cast<End>(end);
      std::memcpy(at + k * sizeof(End), &e, sizeof e);
    }
  }

  std::size_t width_;
  std::size_t rows_ = 0;
  const char* base_;
  Layout layout_;
  std::size_t stride_ = 0;       // bytes per row in lines_
  std::size_t longestLine_ = 0;  // the bound that ofLines() was given
  bool ofLines_ = false;
  std::vector<unsigned char, LargeAllocator<unsigned char>> lines_;
  std::vector<Packed, LargeAllocator<Packed>> packed_cells_;
  std::vector<std::string_view, LargeAllocator<std::string_view>> wide_cells_;
};

}  // namespace natjoin
