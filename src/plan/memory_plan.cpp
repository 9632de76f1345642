#include "plan/memory_plan.hpp"

#include <algorithm>

namespace natjoin::memory_plan {

std::uint64_t heldCost(const TableBlock& block, std::size_t width) {
  // Its text, a row's place in the matrix (its first value's offset and
  // each value's end), and the index: a slot per key at a load of 3/4 at
  // most, and a link per row.
  const std::uint64_t endBytes = block.longestRow < 256 ? 1 : block.longestRow < 65536 ? 2 : 8;
  return block.bodySize + std::uint64_t{block.rowCount} * (4 + width * endBytes + 16 + 4);
}

std::uint64_t reserveOf(std::uint64_t budget) { return std::min(kReserve, budget / 2); }

std::uint64_t heldRoom(std::uint64_t budget) { return budget - reserveOf(budget); }

std::uint64_t spillShare(std::uint64_t budget, std::uint64_t used, unsigned threads) {
  return std::max((heldRoom(budget) - used) / std::max(threads, 1U), kLeastShare);
}

std::size_t partitionsFor(std::uint64_t cost, std::uint64_t share, bool keyed) {
  if (!keyed) return 1;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>((cost + share - 1) / share, 1, kMostPartitions));
}

std::size_t partWriteBuffer(std::size_t partitions) {
  return partitions > 16 ? std::size_t{16} << 10 : std::size_t{64} << 10;
}

std::size_t mergeReadBuffer(std::uint64_t memory, std::size_t runs) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(memory / std::max<std::size_t>(runs, 1),
                                                            std::uint64_t{4} << 10, std::uint64_t{1} << 20));
}

std::uint64_t mergeMemory(std::uint64_t budget) {
  return std::clamp(reserveOf(budget) / 2, kLeastMergeBuffers, kMergeBuffers);
}

std::size_t mergeFanIn(std::uint64_t memory) {
  return static_cast<std::size_t>(std::max<std::uint64_t>(memory / kLeastMergeRead, 2));
}

}  // namespace natjoin::memory_plan
