#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace natjoin {

// Every size that a run's memory is planned by, in one place: what a budget
// is spent on, and every buffer that a run holds besides. The layers take
// their sizes from here, so that the reserve below is checked against what
// they hold, not against a list kept by hand elsewhere.
//
// What a run holds besides its right operands (the reserve) is about:
//   - the ordered executor's output in flight (kMostInFlight), and the
//     stretches and chunks of the first table that its workers split;
//   - a chunk read from a streamed table (kChunk) and the batches of rows
//     between the steps (kRowsInFlight rows);
//   - a spilling run's merge buffers (mergeMemory), the chunks read or
//     merged ahead (kChunksAhead), its writers' buffers (partWriteBuffer)
//     and its readers' (kSpillReadBuffer);
//   - a key filter of the first table's keys (kKeyFilterBytes).
// Rows longer than a buffer grow it to hold one of them: the bound that the
// README states adds a few of the longest row.
namespace memory_plan {

inline constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// --- Text read and cut into slices (see format/slices.hpp) ---------------

// Bytes of the input read at a time: a chunk of the first table's rows, or
// a right operand's text read on a thread; also each buffer that copies the
// input (standard input to its spool file, the input into the output).
inline constexpr std::size_t kChunk = std::size_t{1} << 20;
// The largest stretch: small enough to report progress often and to hold
// few chunks however far ahead of the drain the workers are; large enough
// that what each costs apart from its rows (its hand-over to the drain,
// its batches made afresh) stays small beside them. (At 64 KiB, a first
// table of 0.9 GB made 11,700 stretches and 63,000 futex calls.)
inline constexpr std::size_t kLargestStretch = std::size_t{256} << 10;
// What a thread of a parallel build takes at a time.
inline constexpr std::size_t kSection = std::size_t{256} << 10;
// The blocks that the lines of a streamed table are kept in, where they
// must outlive the buffer they were read into.
inline constexpr std::size_t kKeptLinesBlock = std::size_t{64} << 10;

// --- The ordered executor (see exec/ordered_pieces.hpp) -------------------

// Output on its way from a worker to the drain travels in pieces this large.
inline constexpr std::size_t kPiece = std::size_t{256} << 10;
// A worker waits while more output than this waits for the drain (unless
// its stretch is the one drained).
inline constexpr std::size_t kMostInFlight = std::size_t{16} << 20;

// --- Rows between the join steps (see query/batched_steps.hpp) ------------

// Values carried in a batch at most: 8 KiB of views, so that a batch and
// the lines it reads stay in the first-level cache between its split, its
// probe and its output (rows of no carried value count as one).
inline constexpr std::size_t kBatchValues = 512;
// Rows in all batches of a pipeline at most.
inline constexpr std::size_t kRowsInFlight = std::size_t{1} << 16;

// --- Filters -----------------------------------------------------------

// The most that a filter of the first table's keys takes (store/key_filter).
inline constexpr std::size_t kKeyFilterBytes = std::size_t{8} << 20;
// What a spilled chunk's filter of its rows' key hashes takes for each row,
// at most (run/chunk_probe.hpp).
inline constexpr std::size_t kChunkFilterBytesPerRow = 4;

// --- The budget ----------------------------------------------------------

// Memory kept out of what right operands may take: the batches, chunks and
// buffers that a run holds whatever its tables (see above). A budget below
// twice this keeps half of itself instead (reserveOf): a small budget is
// used as given, and costs more passes over smaller chunks, not a chunk of
// a few rows for every pass.
inline constexpr std::uint64_t kReserve = std::uint64_t{16} << 20;
static_assert(kReserve >= kMostInFlight, "the reserve covers at least the output in flight");
// The least memory a partition's chunk is given, however small the budget:
// a few rows at least.
inline constexpr std::uint64_t kLeastShare = std::uint64_t{16} << 10;
// And at most, however large the budget: a chunk's index past the caches
// costs a miss a probe, and its fresh pages a fault each. (Measured on 6M
// order lines as the right operand: under a quarter of its held peak, it
// was joined in 0.84 of the time with chunks of this size; under its
// whole held peak, in 0.68.)
inline constexpr std::uint64_t kMostShare = std::uint64_t{16} << 20;

// --- Spilling ----------------------------------------------------------

// Partitions of one spilling step at most: each is a file open while the
// step runs. More rows than they fit are joined in chunks.
inline constexpr std::size_t kMostPartitions = 64;
// The buffer of each reader of a spill file that a partition's join reads
// from start to end.
inline constexpr std::size_t kSpillReadBuffer = std::size_t{256} << 10;
// What a worker's buffers of the first table's rows parted for a spilling
// step hold together, about: a partition's frame is handed to the drain
// once its buffer passes its share of this, or kLeastFrame where that is
// more (past 64 partitions).
inline constexpr std::size_t kPartedBytes = std::size_t{256} << 10;
inline constexpr std::size_t kLeastFrame = std::size_t{4} << 10;
// The left rows of a chunk's probe that are held at once.
inline constexpr std::size_t kProbedLeftBytes = std::size_t{64} << 10;
// What the buffers of the merge of a spilling step's runs take together,
// at most and at least (mergeMemory).
inline constexpr std::uint64_t kMergeBuffers = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kLeastMergeBuffers = std::uint64_t{1} << 20;
// The least and the most buffer of a run that a merge reads: the least is
// what bounds its fan-in.
inline constexpr std::size_t kLeastMergeRead = std::size_t{16} << 10;
inline constexpr std::size_t kMostMergeRead = std::size_t{1} << 20;
// The longest left text that a left row's result rows in a run share (see
// store/spill_records.hpp): a merge holds one of these for each run it
// reads, beside its buffer.
inline constexpr std::size_t kMostSharedText = std::size_t{1} << 10;
// The chunks that a source slow to make them makes ahead of their use, on
// a thread of its own, beside the one it makes: the last merge of a
// spilling run, and the reading of a spilled right operand.
inline constexpr std::size_t kChunksAhead = 2;

// --- What a table costs held ---------------------------------------------

// The memory that holding a table as a right operand of `width` values
// takes, as estimated before it is read from its body's bytes, its rows
// and its longest row: what a budget is spent on. Its text, a row's place
// in the matrix (its first value's offset and each value's end), and the
// index: a slot per key at a load of 3/4 at most, and a link per row.
constexpr std::uint64_t heldCost(std::uint64_t bodyBytes, std::uint64_t rows, std::size_t longestRow,
                                 std::size_t width) {
  const std::uint64_t endBytes = longestRow < 256 ? 1 : longestRow < 65536 ? 2 : 8;
  return bodyBytes + rows * (4 + width * endBytes + 16 + 4);
}

// What a spilled right row costs while its chunk is joined: its payload and
// where it ends, its place in the matrix, its share of the index and of
// the chunk's filter.
constexpr std::uint64_t chunkRowCost(std::size_t payload, std::size_t width) {
  return payload + 8 + 4 + 2 * width + 20 + kChunkFilterBytesPerRow;
}
// What `rows` spilled right rows take held, from the bytes of their records
// (each a 4-byte length and a payload).
constexpr std::uint64_t chunkCost(std::uint64_t recordBytes, std::uint64_t rows, std::size_t width) {
  return recordBytes - 4 * rows + rows * chunkRowCost(0, width);
}

// What a table's rows take as chunks of a spilled right operand, as
// estimated before it is read from its body's bytes and its rows (see
// chunkCost: a record holds a row's text without its line end).
constexpr std::uint64_t spilledCost(std::uint64_t bodyBytes, std::uint64_t rows, std::size_t width) {
  return bodyBytes - std::min(bodyBytes, rows) + rows * chunkRowCost(0, width);
}

// --- How a budget is spent -----------------------------------------------

// What a budget keeps for the run's buffers, and what it leaves for right
// operands, held or a spilled one's chunks.
constexpr std::uint64_t reserveOf(std::uint64_t budget) { return std::min(kReserve, budget / 2); }
constexpr std::uint64_t heldRoom(std::uint64_t budget) { return budget - reserveOf(budget); }

// What one partition's chunk of right rows may take while it is joined,
// once `used` of the room that the budget leaves is held, on `threads`
// threads.
constexpr std::uint64_t spillShare(std::uint64_t budget, std::uint64_t used, unsigned threads) {
  return std::clamp((heldRoom(budget) - used) / std::max(threads, 1U), kLeastShare, kMostShare);
}

// The partitions that a spilled right operand of estimated cost `cost` (its
// spilledCost or chunkCost) is parted into, so that each fits `share` where
// its keys spread it evenly. An eighth more than the cost is planned for:
// a partition a little over its share is joined in two chunks, and its
// left rows read twice.
constexpr std::size_t partitionsFor(std::uint64_t cost, std::uint64_t share, bool keyed) {
  if (!keyed) return 1;
  const std::uint64_t planned = cost + cost / 8;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>((planned + share - 1) / share, 1, kMostPartitions));
}

// The buffer of each writer that parts rows into `partitions` files:
// smaller for many, since every partition's is held at once.
constexpr std::size_t partWriteBuffer(std::size_t partitions) {
  return partitions > 16 ? std::size_t{16} << 10 : std::size_t{64} << 10;
}

// What the merge of a spilling step's runs may take under `budget`: half
// the reserve, within the bounds above.
constexpr std::uint64_t mergeMemory(std::uint64_t budget) {
  return std::clamp(reserveOf(budget) / 2, kLeastMergeBuffers, kMergeBuffers);
}
// The buffer of each of `runs` readers that a merge of runs reads from at
// once, out of `memory` for all of them and the text each run's rows may
// share.
constexpr std::size_t mergeReadBuffer(std::uint64_t memory, std::size_t runs) {
  const std::uint64_t perRun = memory / std::max<std::size_t>(runs, 1);
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(
      perRun - std::min<std::uint64_t>(perRun, kMostSharedText), std::uint64_t{4} << 10, kMostMergeRead));
}
// The most runs that one merge reads from at once, out of `memory`: more
// are merged in passes first (see mergeInPasses).
constexpr std::size_t mergeFanIn(std::uint64_t memory) {
  return static_cast<std::size_t>(std::max<std::uint64_t>(memory / (kLeastMergeRead + kMostSharedText), 2));
}

}  // namespace memory_plan

}  // namespace natjoin
