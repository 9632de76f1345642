#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "format/block.hpp"

namespace natjoin {

// Every size that a run's memory is planned by: what a budget is spent on
// and what each buffer of a spilling run takes. The constants of the
// layers below (chunks, batches, the ordered executor's pieces) are theirs;
// the reserve below is what they take together.
namespace memory_plan {

inline constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();
// Memory kept out of what right operands may take: the batches, chunks and
// buffers that a run holds whatever its tables. A budget below twice this
// keeps half of itself instead (reserveOf): a small budget is used as
// given, and costs more passes over smaller chunks, not a chunk of a few
// rows for every pass.
inline constexpr std::uint64_t kReserve = std::uint64_t{16} << 20;
// The least memory a partition's chunk is given, however small the budget:
// a few rows at least.
inline constexpr std::uint64_t kLeastShare = std::uint64_t{16} << 10;
// Partitions of one spilling step at most: each is a file open while the
// step runs. More rows than they fit are joined in chunks.
inline constexpr std::size_t kMostPartitions = 64;
// The buffer of each reader of a spill file that a partition's join reads
// from start to end.
inline constexpr std::size_t kSpillReadBuffer = std::size_t{256} << 10;
// What the buffers of the merge of a spilling step's runs take together,
// at most and at least (mergeMemory).
inline constexpr std::uint64_t kMergeBuffers = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kLeastMergeBuffers = std::uint64_t{1} << 20;
// The least buffer of a run that a merge reads: what bounds its fan-in.
inline constexpr std::size_t kLeastMergeRead = std::size_t{16} << 10;

// The memory that holding a table as a right operand of `width` values
// takes, as estimated before it is read: what a budget is spent on.
std::uint64_t heldCost(const TableBlock& block, std::size_t width);

// What one partition's chunk of right rows may take while it is joined,
// once `used` of the room that the budget leaves is held, on `threads`
// threads.
std::uint64_t spillShare(std::uint64_t budget, std::uint64_t used, unsigned threads);
// What a budget keeps for the run's buffers, and what it leaves for right
// operands, held or a spilled one's chunks.
std::uint64_t reserveOf(std::uint64_t budget);
std::uint64_t heldRoom(std::uint64_t budget);
// The partitions that a spilled right operand of estimated cost `cost` is
// parted into, so that each fits `share` where its keys spread it evenly.
std::size_t partitionsFor(std::uint64_t cost, std::uint64_t share, bool keyed);
// The buffer of each writer that parts rows into `partitions` files:
// smaller for many, since every partition's is held at once.
std::size_t partWriteBuffer(std::size_t partitions);
// The buffer of each of `runs` readers that a merge of runs reads from at
// once, out of `memory` for all of them.
std::size_t mergeReadBuffer(std::uint64_t memory, std::size_t runs);
// What the merge of a spilling step's runs may take under `budget`: half
// the reserve, within the bounds above.
std::uint64_t mergeMemory(std::uint64_t budget);
// The most runs that one merge reads from at once, out of `memory`: more
// are merged in passes first (see mergeInPasses).
std::size_t mergeFanIn(std::uint64_t memory);

}  // namespace memory_plan

}  // namespace natjoin
