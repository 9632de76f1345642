#pragma once

// The pipeline that evaluates a query: Query::runRows, which
// Run runs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "errors/diagnostics.hpp"
#include "format/line_reader.hpp"
#include "format/split.hpp"
#include "join/join_step.hpp"
#include "query/batched_steps.hpp"
#include "query/query.hpp"
#include "query/stage_counts.hpp"

namespace natjoin {

// Consumer is anything with
//
//   std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches);
//
// which receives the result a group at a time: the row that every row of
// the group begins with, and the last step's matches that complete it, one
// row each (for a one-table query, last is null and the group is the one
// row left.firstText). Only rows with matches are handed over. It returns
// how many rows the group gave. Groups come in result order, and every view
// stays valid until the call returns.
template <typename Consumer>
std::vector<std::uint64_t> Query::runRows(Consumer& consumer, std::string_view rows, RowFindings* findings,
                                          const Segment& segment) const {
  StageCounts counts(*this);
  // Stages are counted as the segment's steps number them, from its rows.
  const std::size_t from = segment.from;
  auto add = [&](std::size_t stage, std::uint64_t added) { counts.add(from + stage, added); };

  const std::size_t firstWidth = segment.width;
  // The values that the first stage carries are the first of the row (see
  // planStages): the rest are only counted.
  const std::size_t carried = segment.stages.front().carried.size();
  const std::span<const JoinStep* const> steps = heldSteps(segment);
  BatchedSteps<Consumer, decltype(add)> batched(steps, segment.stages, consumer, add);
  std::vector<std::string_view>& values = batched.firstValues();
  LineReader reader(rows);
  // The rows of a segment that starts at a spilling step's result are
  // lines that the merge of its runs wrote: each is the row's values and
  // one comma (see store/spill_records.hpp). Where no step reads their
  // values, a row's text is the line without that comma: nothing to split
  // or check.
  if (steps.empty() && from > 0 && findings == nullptr) {
    while (const auto line = reader.next()) {
      add(0, 1);
      batched.add(line->substr(0, line->size() - 1));
    }
    batched.finish();
    return std::move(counts).take();
  }
  while (const auto line = reader.next()) {
    const std::size_t before = values.size();
    const RowExtent extent = splitRow(*line, firstWidth, carried, values);
    // Without findings, Run has made sure that every row holds
    // firstWidth values; a row that holds fewer now was changed in the
    // input since. With findings, a short row ends the stretch, and the
    // rows before it are still joined.
    if (findings != nullptr ? !findings->take(*line, extent) : extent.values < firstWidth) [[unlikely]] {
      if (findings == nullptr) throw changedWhileRead(file_.file());
      values.resize(before);
      break;
    }
    add(0, 1);
    // The first values of a line are, with the commas between them, a
    // stretch of the line itself.
    batched.add(line->substr(0, extent.end));
  }
  batched.finish();
  // A step that the plan passes over gives the rows it was given.
  const std::span<const StagePlan> stages = segment.stages;
  for (std::size_t s = 0, stage = 0; s < steps.size(); ++s) {
    if (stage < stages.size() && stages[stage].step == s) {
      ++stage;
    } else {
      counts.set(from + s + 1, counts[from + s]);
    }
  }
  return std::move(counts).take();
}

}  // namespace natjoin
