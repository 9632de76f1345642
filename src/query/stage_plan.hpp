#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "join/join_step.hpp"

namespace natjoin {

// What the rows of one stage of the pipeline hold. A stage is the left rows
// of one step (for a query of no step, stage 0 is the first table's rows and
// the last). A row of stage 0 is a row of the first table; a row of a later
// stage is a row of the stage before (its parent) with a match of the
// parent's step. Rows do not hold their values: only those that some probe
// from this stage on still reads, the carried ones, as views into the first
// table's line or the right operands' rows. The text of a row is found by
// walking its parents, only where a result row is written.
//
// A step that repeats an earlier step at the same left width, so that
// nothing was kept since, and whose right rows never match a row more than
// once, gives each row that reaches it back unchanged (the row's ancestor
// had one match there, the same it has here). Such a step, unless it is
// the last, has no stage: its rows are those of the step before.
struct StagePlan {
  // Where a carried value comes from: the parent's carried value at
  // `index`, or (fromMatch) the value at column `index` of the previous
  // step's right row.
  struct Source {
    bool fromMatch = false;
    std::uint32_t index = 0;
  };

  // The step whose left rows these are (none where the query has no step).
  std::size_t step = 0;
  // The left positions whose values the stage's rows carry; at stage 0
  // the first values of the first table's row, up to the last that some
  // probe reads.
  std::vector<std::uint32_t> carried;
  // carried[i] comes from sources[i] (empty at stage 0).
  std::vector<Source> sources;
  // The step's probeColumns() as indexes into carried (none where the
  // stage has no step).
  std::vector<std::uint32_t> probeAt;
  // An earlier stage whose step is this stage's step again, at the same
  // left width, so that nothing was kept since: each row of this stage has
  // the matches its ancestor there had. kOwnMatches where there is none.
  static constexpr std::uint32_t kOwnMatches = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t sameAs = kOwnMatches;
};

// The stages of a query whose first table has firstWidth attributes and
// whose steps are `steps`: one per step but those passed over, or one for a
// query of no step.
std::vector<StagePlan> planStages(std::size_t firstWidth, std::span<const JoinStep* const> steps);

}  // namespace natjoin
