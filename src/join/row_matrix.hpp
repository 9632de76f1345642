#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "large_allocator.hpp"

namespace natjoin {

// A table's rows as the join reads them: every row exactly `width` values,
// each a view into one stretch of bytes (the storage) that belongs to
// someone else, such as the input text or a Table, and must outlive the
// matrix. While the storage is under 4 GiB a value takes 8 bytes (offset and
// length) instead of a 16-byte view: right operands are held whole, and this
// halves what they cost.
class RowMatrix {
 public:
  RowMatrix(std::size_t width, std::string_view storage)
      : RowMatrix(width, storage, storage.size() <= std::numeric_limits<std::uint32_t>::max()) {}

  // With packed false, every value is held as a full view whatever the
  // storage's size (the layout of storage past 4 GiB, for tests).
  RowMatrix(std::size_t width, std::string_view storage, bool packed)
      : width_(width), base_(storage.data()), packed_(packed) {}

  std::size_t width() const { return width_; }
  std::size_t rows() const { return rows_; }

  std::string_view cell(std::size_t row, std::size_t k) const {
    const std::size_t i = row * width_ + k;
    if (packed_) return {base_ + packed_cells_[i].offset, packed_cells_[i].length};
    return wide_cells_[i];
  }

  // A hint that cell (row, k) will be read soon.
  void prefetch(std::size_t row, std::size_t k) const {
    const std::size_t i = row * width_ + k;
    if (packed_) {
      __builtin_prefetch(&packed_cells_[i]);
    } else {
      __builtin_prefetch(&wide_cells_[i]);
    }
  }

  // A hint that the bytes of cell (row, k) will be read soon; reads the cell.
  void prefetchValue(std::size_t row, std::size_t k) const { __builtin_prefetch(cell(row, k).data()); }

  // Appends a row; requires values.size() == width() and every value inside
  // the storage.
  void addRow(std::span<const std::string_view> values) {
    for (const std::string_view v : values) {
      if (packed_) {
        packed_cells_.push_back(
            Packed{static_cast<std::uint32_t>(v.data() - base_), static_cast<std::uint32_t>(v.size())});
      } else {
        wide_cells_.push_back(v);
      }
    }
    ++rows_;
  }

  // Makes the matrix `rows` rows whose values are unset (not even empty)
  // until setRow() sets them: row by row on several threads at once, each
  // row once, every row before any is read.
  void resizeRows(std::size_t rows) {
    if (packed_) {
      packed_cells_.resize(rows * width_);
    } else {
      wide_cells_.resize(rows * width_);
    }
    rows_ = rows;
  }
  // Sets row r; the same requirements on values as addRow().
  void setRow(std::size_t r, std::span<const std::string_view> values) {
    for (std::size_t k = 0; k < width_; ++k) {
      if (packed_) {
        packed_cells_[r * width_ + k] = Packed{static_cast<std::uint32_t>(values[k].data() - base_),
                                               static_cast<std::uint32_t>(values[k].size())};
      } else {
        wide_cells_[r * width_ + k] = values[k];
      }
    }
  }

  void reserveRows(std::size_t rows) {
    if (packed_) {
      packed_cells_.reserve(rows * width_);
    } else {
      wide_cells_.reserve(rows * width_);
    }
  }

 private:
  struct Packed {
    std::uint32_t offset;
    std::uint32_t length;
  };

  std::size_t width_;
  std::size_t rows_ = 0;
  const char* base_;
  bool packed_;
  std::vector<Packed, LargeAllocator<Packed>> packed_cells_;
  std::vector<std::string_view, LargeAllocator<std::string_view>> wide_cells_;
};

}  // namespace natjoin
