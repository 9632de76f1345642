#pragma once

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

}  // namespace natjoin
