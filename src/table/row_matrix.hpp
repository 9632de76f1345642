#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace natjoin {

// A table's rows as the join reads them: every row exactly `width` values,
// stored as views. The bytes belong to someone else (the input buffer or a
// Table) and must outlive the matrix.
struct RowMatrix {
  std::size_t width = 0;
  std::size_t rows = 0;
  std::vector<std::string_view> cells;  // rows * width, row after row

  std::span<const std::string_view> row(std::size_t r) const {
    return {cells.data() + r * width, width};
  }
};

}  // namespace natjoin
