#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace natjoin {

// A line start among a block's value lines, and how many rows come before
// it: with these, the rows of a held block can be taken apart on several
// threads from the start, each stretch's rows going straight to their
// place.
struct RowMark {
  std::uint64_t offset = 0;  // from the start of the first value line
  std::size_t row = 0;
};

// The value lines of a block that skipRows() passed over.
struct RowLines {
  std::size_t count = 0;
  std::size_t longest = 0;  // bytes in the longest, its line end included
  std::uint64_t end = 0;    // offset where they end: at the blank line after them, or the end of the input
  // Line starts in order, about `markEvery` bytes apart: skipRows() marks
  // the first one at or past every `markEvery` bytes, and passes over a
  // line longer than its buffer without one. Any line starts will do for
  // where they are used, which is cutting the rows into stretches.
  std::vector<RowMark> marks;
};

inline constexpr std::uint64_t kRowMarkEvery = std::uint64_t{256} << 10;

}  // namespace natjoin
