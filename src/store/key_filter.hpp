#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "format/row_chunks.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

// The key values that a step's left side holds, for a semi-join: a right
// row whose key is not among them can match nothing, so it need not be
// split, held or indexed. Worth it when the left side is much smaller than
// the right operand (a small table against a large one).
//
// The keys are not held, only a Bloom filter of their hashes, of at most
// memory_plan::kKeyFilterBytes bytes whatever the left side holds: a key that the left side
// holds is always kept, and one that it does not is kept now and then (at
// most about one in 200 while the left side has at most memory_plan::kKeyFilterBytes / 2 rows,
// more beyond), which costs the right operand a row that matches nothing
// and changes no result.
class KeyFilter {
 public:
  // The keys at `leftColumns` of the rows that `left` reads (`rowCount`
  // of them; rows too short to hold them are skipped: the query reports
  // them on its own), to be compared with the right rows' values at
  // `rightColumns`, in that order.
  KeyFilter(RowChunks left, std::size_t rowCount, std::span<const std::uint32_t> leftColumns,
            std::vector<std::uint32_t> rightColumns);

  // Whether a right row's key may be one of the left side's: true for
  // every key that is.
  bool keeps(std::span<const std::string_view> rightRow) const;

  // The bytes the filter holds.
  std::size_t bytes() const { return words_.size() * sizeof(std::uint64_t); }

 private:
  // Each key sets kProbes bits of one word, chosen by its hash: a lookup
  // reads one word of memory.
  static constexpr int kProbes = 4;
  static std::uint64_t bitsOf(std::uint64_t hash);
  std::size_t wordOf(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash) & (words_.size() - 1);
  }

  std::vector<std::uint32_t> rightColumns_;
  std::vector<std::uint64_t> words_;  // a power of two of them
};

}  // namespace natjoin
