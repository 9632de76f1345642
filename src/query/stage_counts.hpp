#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "query/query.hpp"

namespace natjoin {

// The row count of each stage of a query (0: the first table's rows; s + 1:
// the result of step s), as a pass adds it up, checked against the query's
// row limit each time it grows: every count of a run, on one stretch or
// over all of them, goes through here, so that a count past the limit is
// the same error wherever it is found (Query::tooManyRows).
class StageCounts {
 public:
  explicit StageCounts(const Query& query)
      : query_(query), limit_(query.rowLimit()), counts_(query.stepCount() + 1, 0) {}

  // Adds `rows` to stage `stage`; throws Error once it passes the limit.
  void add(std::size_t stage, std::uint64_t rows) {
    counts_[stage] += rows;
    if (counts_[stage] > limit_) [[unlikely]] {
      query_.tooManyRows(stage);
    }
  }
  // Adds the counts of stages [from, to] of a later stretch.
  void add(std::span<const std::uint64_t> counts, std::size_t from, std::size_t to) {
    for (std::size_t stage = from; stage <= to; ++stage) add(stage, counts[stage]);
  }
  void add(std::span<const std::uint64_t> counts) { add(counts, 0, counts_.size() - 1); }
  // Sets stage `stage` to what another pass counted.
  void set(std::size_t stage, std::uint64_t rows) {
    counts_[stage] = 0;
    add(stage, rows);
  }

  std::uint64_t operator[](std::size_t stage) const { return counts_[stage]; }
  const std::vector<std::uint64_t>& all() const { return counts_; }
  std::vector<std::uint64_t> take() && { return std::move(counts_); }

 private:
  const Query& query_;
  std::uint64_t limit_;
  std::vector<std::uint64_t> counts_;
};

// The row count of one stage that several threads add to at once, checked
// against the row limit as StageCounts checks it: a spilling step's result,
// counted as its partitions are joined on every thread.
class SharedStageCount {
 public:
  SharedStageCount(const Query& query, std::size_t stage)
      : query_(query), limit_(query.rowLimit()), stage_(stage) {}

  // Adds rows made, or about to be; throws Error once they pass the limit.
  void add(std::uint64_t rows) {
    if (count_.fetch_add(rows, std::memory_order_relaxed) + rows > limit_) [[unlikely]] {
      query_.tooManyRows(stage_);
    }
  }

 private:
  const Query& query_;
  std::uint64_t limit_;
  std::size_t stage_;
  std::atomic<std::uint64_t> count_{0};
};

}  // namespace natjoin
