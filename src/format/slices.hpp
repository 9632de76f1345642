#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "memory/memory_plan.hpp"

// The slices that natjoin cuts its input and its work into. Each name means
// one thing and has one size:
//
//   chunk    bytes of the input read at a time: the first table's rows
//            (RowChunks), or a right operand's text read on a thread
//   stretch  the first table's rows that a worker of the ordered executor
//            takes at a time; a chunk is cut into stretches
//   piece    output on its way from a worker to the drain that writes it
//   section  what a thread of a parallel build takes at a time: kSection
//            bytes of a right operand's rows to split into values, or
//            kParallelRows rows to hash (join/key_index.cpp)
//   part     one of the hash partitions of an index built on several
//            threads (join/key_index.cpp)
//   batch    rows that go through a join step together (BatchedSteps);
//            an index is probed kProbeBatch rows at a time
//            (join/key_index.hpp), so that their cache misses overlap
//
// Chunks, stretches and sections end after a line end (or at the end of
// the text). Stretches and sections are cut from text in memory by
// cutAtLineEnd(); a chunk is cut by RowChunks after the last line end in
// the bytes it read, since it cannot look past them.

namespace natjoin {

// The sizes that a query cuts its first table and its right operands
// into. Only tests change them: a few kilobytes then cross as many
// boundaries as megabytes do at the sizes a run uses.
struct Slices {
  std::size_t chunk = memory_plan::kChunk;
  std::size_t largestStretch = memory_plan::kLargestStretch;
  std::size_t section = memory_plan::kSection;
};

// The length of the first slice of `text` of about `size` bytes (at least
// one): up to and including the line end at or after byte size - 1, or
// the whole text when there is none.
inline std::size_t cutAtLineEnd(std::string_view text, std::size_t size) {
  if (text.empty()) return 0;
  const std::size_t newline = text.find('\n', std::min(std::max<std::size_t>(size, 1), text.size()) - 1);
  return newline == std::string_view::npos ? text.size() : newline + 1;
}

}  // namespace natjoin
