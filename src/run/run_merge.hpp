#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "format/row_chunks.hpp"
#include "spill/spill_store.hpp"
#include "run/partition_join.hpp"
#include "store/spill_records.hpp"

namespace natjoin {

// The result rows of a spilling step, put back in the order of their left
// rows: a merge of its runs by position. A left row's rows are all in one
// partition, in its runs in chunk order, and so in right-row order: the
// merge, taking equal positions in run order, gives exactly the order of a
// nested loop. Hands them out as a table's value lines ("payload\n"), a
// chunk of about chunkSize bytes at a time, as RowChunks does; a merge
// starts over each time one is made.
class RunMerge {
 public:
  // `memory` is what the runs' buffers may take together (each at least
  // 4 KiB).
  RunMerge(std::span<const SpilledRun> runs, SpillStore& store, std::size_t chunkSize, std::uint64_t memory);

  std::optional<RowChunk> next();

 private:
  struct Head {
    std::uint64_t position;
    std::size_t run;
  };
  void advance(std::size_t run);
  void push(Head head);
  // Puts `head` in the place of the top, where it belongs.
  void replaceTop(Head head);
  void dropTop();

  std::vector<SpillReader> readers_;
  std::vector<std::optional<PlacedRow>> current_;
  std::vector<Head> heap_;  // a binary heap, smallest position (then run) on top
  std::size_t chunkSize_;
  std::uint64_t offset_ = 0;
};

}  // namespace natjoin
