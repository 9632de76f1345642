// The memory plan: every size that a run's memory is planned by.
#include "memory/memory_plan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace natjoin {
namespace {

// Every size the memory plan gives stays within its bounds, however small
// or large what it is given.
TEST(MemoryPlan, SizesStayWithinTheirBounds) {
  using namespace memory_plan;
  // A budget below twice the reserve keeps half of itself.
  EXPECT_EQ(heldRoom(1), 1U);
  EXPECT_EQ(heldRoom(std::uint64_t{8} << 20), std::uint64_t{4} << 20);
  EXPECT_EQ(heldRoom(2 * kReserve + 5), kReserve + 5);
  EXPECT_EQ(spillShare(1, 0, 2), kLeastShare);
  EXPECT_EQ(spillShare(std::uint64_t{8} << 20, 0, 2), std::uint64_t{2} << 20);
  EXPECT_EQ(spillShare(std::uint64_t{8} << 30, 0, 2), kMostShare);
  EXPECT_EQ(spillShare(kReserve + (std::uint64_t{64} << 20), std::uint64_t{32} << 20, 2),
            std::uint64_t{16} << 20);
  EXPECT_EQ(partitionsFor(std::uint64_t{1} << 40, kLeastShare, true), kMostPartitions);
  EXPECT_EQ(partitionsFor(std::uint64_t{1} << 40, kLeastShare, false), 1U);
  EXPECT_EQ(partitionsFor(1, kLeastShare, true), 1U);
  EXPECT_EQ(partitionsFor(3 * kLeastShare + 1, kLeastShare, true), 4U);
  EXPECT_EQ(mergeReadBuffer(std::uint64_t{16} << 20, 100000), std::size_t{4} << 10);
  EXPECT_EQ(mergeReadBuffer(std::uint64_t{16} << 20, 1), std::size_t{1} << 20);
  EXPECT_GT(partWriteBuffer(4), partWriteBuffer(64));
  // The merge takes half the reserve, within its bounds, and reads from as
  // many runs at once as that buys buffers of the least size, each with
  // the text its rows may share.
  EXPECT_EQ(mergeMemory(1), kLeastMergeBuffers);
  EXPECT_EQ(mergeMemory(std::uint64_t{1} << 40), std::min(kReserve / 2, kMergeBuffers));
  EXPECT_EQ(mergeFanIn(kLeastMergeBuffers), kLeastMergeBuffers / (kLeastMergeRead + kMostSharedText));
  EXPECT_EQ(mergeFanIn(1), 2U);
}

// A table's cost as a spilled operand, estimated from its text before it is
// read, is what its rows cost as chunks once parted: else each partition
// planned to fit a chunk would take two, and its left rows be read twice.
TEST(MemoryPlan, TheEstimateOfASpilledOperandIsWhatItsChunksCost) {
  using namespace memory_plan;
  for (const std::uint64_t rows : {1ULL, 1000ULL, 6000000ULL}) {
    for (const std::size_t payload : {std::size_t{0}, std::size_t{9}, std::size_t{300}}) {
      // Each line its payload and an LF; each record a length and the payload.
      EXPECT_EQ(spilledCost(rows * (payload + 1), rows, 3), chunkCost(rows * (4 + payload), rows, 3))
          << rows << " rows of " << payload << " bytes";
    }
  }
  // An eighth to spare: a cost just at a share's multiple gets one more.
  EXPECT_EQ(partitionsFor(8 * kLeastShare, kLeastShare, true), 9U);
}

}  // namespace
}  // namespace natjoin
