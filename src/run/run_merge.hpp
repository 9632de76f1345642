#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/row_chunks.hpp"
#include "run/partition_join.hpp"
#include "spill/spill_store.hpp"
#include "store/spill_records.hpp"

namespace natjoin {

// The result rows of a spilling step, put back in the order of their left
// rows: a merge of its runs by position. A left row's rows are all in one
// partition, in its runs in chunk order, and so in right-row order: the
// merge, taking equal positions in run order, gives exactly the order of a
// nested loop. Each run is read through a buffer of its own whose size is
// fixed: a row is streamed through it, never held whole, so that a merge of
// wide rows takes no more than one of narrow ones; beside it, each run
// holds the text that its current group of rows shares (at most
// memory_plan::kMostSharedText, see spill_records.hpp).
class RunMerge {
 public:
  // `memory` is what the runs' buffers may take together (see
  // memory_plan::mergeReadBuffer).
  RunMerge(std::span<const SpilledRun> runs, SpillStore& store, std::uint64_t memory);

  // The next rows as a table's value lines ("payload\n"), a chunk of about
  // chunkSize bytes (whole lines) at a time, as RowChunks gives them; none
  // at the end.
  std::optional<RowChunk> next(std::size_t chunkSize);
  // Every row left, as records of one run (appendRecord with a position).
  void writeRun(SpillWriter& out);

 private:
  struct Head {
    std::uint64_t position;
    std::size_t run;
  };
  // What the record of a run's next row says before its payload.
  struct RecordHead {
    std::uint64_t kind = 0;     // 0, kGroupHead or kInGroup
    std::uint64_t payload = 0;  // its size
    std::uint64_t shared = 0;   // of a group head: the bytes of it its group shares
  };
  // Reads the head of the next row of `run`: gives its position and keeps
  // the rest of its record's head, the payload still to read; kNoRow at
  // the run's end (a number, not an optional: this is the merge's every
  // row, and an optional's flag comes back through memory).
  static constexpr std::uint64_t kNoRow = ~std::uint64_t{0};
  std::uint64_t readHead(std::size_t run);
  // Passes the payload of the row at the head of `run` to put(), in pieces;
  // keeps what a group head's group shares.
  template <typename Put>
  void streamPayload(std::size_t run, Put&& put);
  // Passes the rows on top on: those of the top run at its position while
  // more() says so (the first always), each as row(position, run) then
  // put() of each piece of its payload; puts the run's next row in its
  // place.
  template <typename More, typename Row, typename Put>
  void takeTop(More&& more, Row&& row, Put&& put);
  // Puts `head` in the place of the top, where it belongs.
  void replaceTop(Head head);
  void dropTop();

  std::vector<SpillReader> readers_;
  std::vector<RecordHead> heads_;    // of each run's next row
  std::vector<std::string> shared_;  // what each run's current group shares
  std::vector<Head> heap_;           // a binary heap, smallest position (then run) on top
  std::uint64_t offset_ = 0;
};

// Merges runs, in groups of consecutive runs, into fewer runs until at most
// `fanIn` are left, on `threads` threads with `memory` for the buffers of
// all their merges at once: a merge of any number of runs then reads from
// a bounded number. Each pass reads and writes every row once. The groups
// keep the runs' order, so that a position's rows keep theirs. New files go
// to `files`; those of the runs merged away are dropped from it.
void mergeInPasses(std::vector<SpilledRun>& runs, std::vector<std::unique_ptr<SpillFile>>& files,
                   SpillStore& store, std::size_t fanIn, std::uint64_t memory, unsigned threads);

}  // namespace natjoin
