#pragma once

// The pipeline that evaluates a query: Query::runRows, which
// CheckedQuery runs.

#include <algorithm>
#include <array>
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

namespace natjoin {

// Consumer is anything with
//
//   std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches);
//
// which receives the result a group at a time: the values that every row of
// the group begins with, and the last step's matches that complete them,
// one row each (for a one-table query, last is null and the group is the
// one row left.values). It returns how many rows the group gave. Groups
// come in result order, and every view stays valid until the call returns.
template <typename Consumer>
std::vector<std::uint64_t> Query::runRows(Consumer& consumer, std::string_view rows,
                                          RowFindings* findings) const {
  const std::size_t stepCount = steps_.size();
  std::vector<std::uint64_t> counts(stepCount + 1, 0);
  auto add = [&](std::size_t stage, std::uint64_t added) {
    counts[stage] += added;
    if (counts[stage] > rowLimit_) [[unlikely]] {
      tooManyRows(stage);
    }
  };

  const std::size_t firstWidth = first_->attributes.size();
  // Appends a row's first values; false for a short row, after which no
  // row is taken. Without findings, CheckedQuery has made sure that every row
  // holds firstWidth values; a row that holds fewer now was changed in the
  // input since.
  auto split = [&](std::string_view line, std::vector<std::string_view>& values) {
    const std::size_t before = values.size();
    const std::size_t found = splitFirstPieces(line, firstWidth, values);
    if (findings != nullptr) {
      return findings->take(line, std::span<const std::string_view>(values).subspan(before));
    }
    if (found < firstWidth) [[unlikely]] {
      throw changedWhileRead(file_);
    }
    return true;
  };
  // The first values of a line are, with the commas between them, a
  // stretch of the line itself.
  auto firstTextOf = [](std::string_view line, std::span<const std::string_view> values) {
    return line.substr(0,
                       static_cast<std::size_t>(values.back().data() + values.back().size() - line.data()));
  };

  if (stepCount >= 2 && stepCount <= kBatchedSteps) {
    BatchedSteps<Consumer, decltype(add)> batched(steps_, firstWidth, consumer, add);
    std::vector<std::string_view> values;
    LineReader reader(rows);
    while (const auto line = reader.next()) {
      values.clear();
      if (!split(*line, values)) break;
      add(0, 1);
      batched.add(values, firstTextOf(*line, values));
    }
    batched.finish();
    return counts;
  }

  const JoinStep* firstStep = stepCount == 0 ? nullptr : steps_.front();
  const JoinStep* last = stepCount == 0 ? nullptr : steps_.back();
  // The current combination of the first table's row with a match of each
  // step so far; widths only grow from step to step.
  std::vector<std::string_view> row;
  row.reserve(result_.size());
  // cursor[s]: the right row that step s combines the current row with;
  // first[s]: the first match of the current row at step s, where a later
  // step that is the same step again (see sameMatches_) starts as well.
  std::vector<std::uint32_t> cursor(stepCount, JoinStep::kNone);
  std::vector<std::uint32_t> first(stepCount, JoinStep::kNone);

  // The first table's rows are split and probed into the first step a
  // batch at a time, so that the probes' cache misses overlap.
  std::array<std::string_view, kProbeBatch> lines;
  std::array<std::uint32_t, kProbeBatch> firstMatch{};
  std::vector<std::string_view> batchValues;
  batchValues.reserve(kProbeBatch * firstWidth);

  LineReader reader(rows);
  for (bool whole = true; whole;) {
    batchValues.clear();
    std::size_t pending = 0;
    while (pending < kProbeBatch) {
      const auto line = reader.next();
      if (!line) break;
      if (!split(*line, batchValues)) {
        // The rows before the short one are still joined, as they would be
        // had it come in the next batch.
        batchValues.resize(pending * firstWidth);
        whole = false;
        break;
      }
      lines[pending++] = *line;
    }
    if (pending == 0) break;
    if (firstStep != nullptr) firstStep->firstMatches(batchValues, std::span(firstMatch).first(pending));

    for (std::size_t i = 0; i < pending; ++i) {
      const auto values = std::span<const std::string_view>(batchValues).subspan(i * firstWidth, firstWidth);
      row.assign(values.begin(), values.end());
      add(0, 1);
      const std::string_view firstText = firstTextOf(lines[i], values);
      if (stepCount == 0) {
        consumer.group(LeftRow{row, firstText, firstWidth, 0}, nullptr, MatchRange());
        continue;
      }
      if (stepCount == 1) {
        add(1, consumer.group(LeftRow{row, firstText, firstWidth, 0}, last, last->range(firstMatch[i])));
        continue;
      }

      // Depth first through every step but the last (for a query of more
      // steps than BatchedSteps takes); each combination that reaches the
      // last step is handed over with that step's matches.
      const std::size_t lastStage = stepCount - 1;
      std::size_t unchanged = 0;  // leading values of row not changed since the last group
      std::size_t s = 0;
      cursor[0] = first[0] = firstMatch[i];
      for (;;) {
        if (cursor[s] == JoinStep::kNone) {
          if (s == 0) break;
          --s;
          cursor[s] = steps_[s]->next(cursor[s]);
          continue;
        }
        const std::size_t width = steps_[s]->leftWidth();
        row.resize(width);
        steps_[s]->appendKept(cursor[s], row);
        unchanged = std::min(unchanged, width);
        add(s + 1, 1);
        if (s + 1 == lastStage) {
          const std::uint32_t same = sameMatches_[lastStage];
          const MatchRange matches = same != kOwnMatches ? last->range(first[same]) : last->matches(row);
          add(stepCount, consumer.group(LeftRow{row, firstText, firstWidth, unchanged}, last, matches));
          unchanged = row.size();
          cursor[s] = steps_[s]->next(cursor[s]);
        } else {
          ++s;
          const std::uint32_t same = sameMatches_[s];
          first[s] = same != kOwnMatches ? first[same] : steps_[s]->matches(row).front();
          cursor[s] = first[s];
        }
      }
    }
  }
  return counts;
}

}  // namespace natjoin
