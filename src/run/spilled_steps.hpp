#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "exec/read_ahead.hpp"
#include "format/row_chunks.hpp"
#include "memory/memory_plan.hpp"
#include "query/query.hpp"
#include "query/stage_counts.hpp"
#include "run/partition_join.hpp"
#include "run/run_merge.hpp"

namespace natjoin {

// The rows that the last segment of a query starts from: the first
// table's, or the merged result of the last spilling step. The merge runs
// ahead of the segment, on a thread of its own
// (memory_plan::kChunksAhead chunks), so that the rows it has made
// are joined and written while it makes more.
class SegmentRows {
 public:
  explicit SegmentRows(RowChunks chunks) : chunks_(std::move(chunks)) {}
  SegmentRows(std::unique_ptr<RunMerge> merge, std::size_t chunkSize)
      : merged_(std::make_unique<ReadAhead<RowChunk, MergedChunks>>(MergedChunks{std::move(merge), chunkSize},
                                                                    memory_plan::kChunksAhead)) {}
  std::optional<RowChunk> next() { return merged_ ? merged_->take() : chunks_->next(); }

 private:
  struct MergedChunks {
    std::unique_ptr<RunMerge> merge;
    std::size_t chunkSize = 0;
    std::optional<RowChunk> operator()() { return merge->next(chunkSize); }
  };
  std::optional<RowChunks> chunks_;
  std::unique_ptr<ReadAhead<RowChunk, MergedChunks>> merged_;
};

// What a spilling step did, for --explain.
struct SpillReport {
  std::size_t step = 0;
  std::size_t partitions = 0;
  std::size_t chunks = 0;
  // Bytes that its right operand, the rows that reached it and its result
  // took in spill files.
  std::uint64_t written = 0;
};

// Runs every segment of a query but the last (see Segment), each into the
// spilling step that ends it: the segment's rows are parted as the step's
// right operand was, each partition is joined in memory, a chunk of its
// right rows at a time, and the runs this makes are merged back into the
// order of a nested loop for the next segment. Memory stays within the
// query's budget, whatever the sizes of the tables and results. Runs on
// `threads` threads. Requires the first table's rows checked. Throws
// Error, for a count past the row limit among them. Takes the query's
// spilled right operands (Query::takeSpilledRight): a query runs its
// spilling steps once.
class SpilledSteps {
 public:
  SpilledSteps(Query& query, unsigned threads);

  // The last segment's rows; each call starts them over.
  SegmentRows lastRows() const;
  // Their bytes and count.
  std::uint64_t lastBytes() const { return bytes_; }
  std::uint64_t lastRowCount() const { return rows_; }
  // The row count of every stage before the last segment's; 0 for later.
  const std::vector<std::uint64_t>& counts() const { return counts_.all(); }
  const std::vector<SpillReport>& reports() const { return reports_; }

 private:
  const Query& query_;
  SpillStore& store_;
  StageCounts counts_;
  std::vector<SpillReport> reports_;
  JoinedParts last_;  // the result of the last spilling step
  std::uint64_t bytes_ = 0;
  std::uint64_t rows_ = 0;
};

}  // namespace natjoin
