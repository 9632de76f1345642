#pragma once

#include <cstdint>
#include <vector>

#include "join/join_step.hpp"
#include "query/query.hpp"

namespace natjoin {

// A consumer of the pipeline that counts rows without producing them. The
// last step's matches are counted from the size of their group, taken once
// for every group up front, so counting costs the combinations before the
// last step, not the rows of the result.
class RowCounter {
 public:
  explicit RowCounter(const JoinStep* last) {
    if (last != nullptr) groupSizes_ = last->index().groupSizes();
  }

  std::uint64_t group(const LeftRow&, const JoinStep* last, MatchRange matches) const {
    if (last == nullptr) return 1;
    return matches.empty() ? 0 : groupSizes_[matches.front()];
  }

 private:
  std::vector<std::uint32_t> groupSizes_;
};

}  // namespace natjoin
