#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "join/attributes.hpp"
#include "query/stage_counts.hpp"
#include "run/left_parts.hpp"
#include "spill/spill_store.hpp"
#include "store/spilled_right.hpp"

namespace natjoin {

// A stretch of a spill file that holds result rows ordered by the position
// of their left row.
struct SpilledRun {
  const SpillFile* file = nullptr;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// What joining the partitions of a spilling step made: its result rows, in
// runs that the merge puts back in order.
struct JoinedParts {
  std::vector<std::unique_ptr<SpillFile>> files;
  std::vector<SpilledRun> runs;  // in the order of partition, then chunk
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;  // of the result rows' lines
  std::size_t chunks = 0;   // of right rows joined, over all partitions: one or more each
};

// The rows that joinParts() would make, counted without making them (each
// counted into `limit`, which may stop the count), on `threads` threads.
std::uint64_t countParts(std::size_t leftWidth, const Pairing& pairing, const SpilledRight& right,
                         const LeftParts& left, std::uint64_t share, unsigned threads, SpillStore& store,
                         SharedStageCount& limit);

// Joins each partition's left rows with its right rows, on `threads`
// threads, a partition each. A partition's right rows are held a chunk at
// a time, each chunk taking at most about `share` bytes (indexed, at least
// one row), and its left rows are read again for each chunk, those whose
// key hash the chunk holds probing it a batch at a time (see
// chunk_probe.hpp): each chunk gives a run. Every row made counts against
// `limit`. onPart() is called as each partition is begun, from any
// thread.
JoinedParts joinParts(std::size_t leftWidth, const Pairing& pairing, SpilledRight& right,
                      const LeftParts& left, std::uint64_t share, unsigned threads, SpillStore& store,
                      SharedStageCount& limit, const std::function<void()>& onPart);

}  // namespace natjoin
