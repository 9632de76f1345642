#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "row_chunks.hpp"

namespace natjoin {

// The key values that a step's left side holds, for a semi-join: a right
// row whose key is not among them can match nothing, so it need not be
// split, held or indexed. Worth it when the left side is much smaller than
// the right operand (a small table against a large one).
class KeyFilter {
 public:
  // The keys at `leftColumns` of the rows that `left` reads (`rowCount`
  // of them; rows too short to hold them are skipped: the query reports
  // them on its own), to be compared with the right rows' values at
  // `rightColumns`, in that order.
  KeyFilter(RowChunks left, std::size_t rowCount, std::span<const std::uint32_t> leftColumns,
            std::vector<std::uint32_t> rightColumns);

  // Whether a right row's key is one of the left side's.
  bool keeps(std::span<const std::string_view> rightRow) const;

 private:
  // The values of a key, each with its length first, so that no two keys
  // share an encoding whatever bytes they hold.
  static void encode(std::string& key, std::string_view value);

  std::vector<std::uint32_t> rightColumns_;
  std::unordered_set<std::string> keys_;
  mutable std::string scratch_;
};

}  // namespace natjoin
