#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "join/join_step.hpp"
#include "memory/memory_plan.hpp"
#include "query/query.hpp"
#include "query/stage_plan.hpp"

namespace natjoin {

// The join steps of a query, run a batch of rows at a time at every step:
// each step probes a whole batch of its left rows at once (hash all, fetch
// all ahead, then compare), so that the cache misses of a large right
// operand overlap at every step, not only the first. Batches are taken
// depth first and rows go from batch to batch in order, so the result
// keeps the nested loop's order.
//
// A row costs what its stage's plan carries (see StagePlan), not its
// width: a query of any number of steps runs this one way. A row refers to
// its parent in the batch of the stage before, so a batch is emptied only
// once the batches after it are: a batch is passed on whole before its
// stage takes more rows.
//
// Feed it the first table's rows with add(), then finish(). AddRows is
// called as addRows(s + 1, n) for every n rows that step s gives, before
// they go further (the row limit's check); not for a step that the plan
// passes over.
template <typename Consumer, typename AddRows>
class BatchedSteps {
 public:
  BatchedSteps(std::span<const JoinStep* const> steps, std::span<const StagePlan> plan, Consumer& consumer,
               AddRows& addRows)
      : steps_(steps), plan_(plan), consumer_(consumer), addRows_(addRows), batches_(plan.size()) {
    // Rows in flight at all stages together stay within memory_plan::kRowsInFlight, so
    // that a query of very many steps holds small batches, not many large.
    const std::size_t rowsPerStage = std::max<std::size_t>(memory_plan::kRowsInFlight / plan.size(), 1);
    for (std::size_t s = 0; s < plan.size(); ++s) {
      const std::size_t width = plan[s].carried.size();
      batches_[s].width = width;
      batches_[s].capacity =
          std::min(rowsPerStage,
                   std::max<std::size_t>(memory_plan::kBatchValues / std::max<std::size_t>(width, 1), 1));
    }
    path_.assign(steps.empty() ? 0 : steps.size() - 1, JoinStep::kNone);
  }

  // The values of the next row of the first table are appended here, all
  // of them, and then its text is given to add().
  std::vector<std::string_view>& firstValues() { return batches_.front().values; }
  void add(std::string_view firstText) {
    Batch& b = batches_.front();
    b.firstTexts.push_back(firstText);
    if (b.rows() == b.capacity) pump();
  }

  // Puts every row still held through the remaining steps.
  void finish() { pump(); }

 private:
  // The rows of one stage: the carried values of each, back to back, and
  // its parent and match (or, at stage 0, its text); once probed, each
  // row's first match, and how far it has gone on.
  struct Batch {
    std::size_t width = 0;     // carried values a row
    std::size_t capacity = 0;  // in rows
    std::vector<std::string_view> values;
    std::vector<std::string_view> firstTexts;  // stage 0
    std::vector<std::uint32_t> parents;        // later stages
    std::vector<std::uint32_t> matches;        // later stages: the previous step's right row
    std::vector<std::uint32_t> firsts;
    bool probed = false;
    std::size_t pos = 0;                     // the row being passed on
    std::uint32_t cursor = JoinStep::kNone;  // its next match to pass on

    std::size_t rows() const { return firstTexts.size() + parents.size(); }
    void clear() {
      values.clear();
      firstTexts.clear();
      parents.clear();
      matches.clear();
      probed = false;
    }
  };

  void probe(std::size_t s) {
    Batch& in = batches_[s];
    in.firsts.resize(in.rows());
    const std::uint32_t same = plan_[s].sameAs;
    if (same == StagePlan::kOwnMatches) {
      steps_[plan_[s].step]->firstMatches(in.values, in.width, plan_[s].probeAt, in.firsts);
    } else {
      // Nothing was kept since stage `same`: each row's ancestor there
      // met this step with the same values.
      for (std::size_t i = 0; i < in.rows(); ++i) {
        std::uint32_t row = static_cast<std::uint32_t>(i);
        for (std::size_t t = s; t > same; --t) row = batches_[t].parents[row];
        in.firsts[i] = batches_[same].firsts[row];
      }
    }
    in.probed = true;
    in.pos = 0;
    in.cursor = in.firsts.empty() ? JoinStep::kNone : in.firsts[0];
  }

  // Passes the rows of batch s through its step into batch s + 1. Returns
  // true once batch s is used up, false when batch s + 1 is full first.
  bool advance(std::size_t s) {
    Batch& in = batches_[s];
    Batch& out = batches_[s + 1];
    if (in.rows() == 0) return true;
    if (!in.probed) probe(s);
    const std::size_t stepIndex = plan_[s].step;
    const JoinStep& step = *steps_[stepIndex];
    const std::span<const StagePlan::Source> sources = plan_[s + 1].sources;
    while (in.pos < in.rows()) {
      const std::string_view* carried = in.values.data() + in.pos * in.width;
      while (in.cursor != JoinStep::kNone) {
        if (out.rows() == out.capacity) return false;
        for (const StagePlan::Source& from : sources) {
          out.values.push_back(from.fromMatch ? step.rightValue(in.cursor, from.index) : carried[from.index]);
        }
        out.parents.push_back(static_cast<std::uint32_t>(in.pos));
        out.matches.push_back(in.cursor);
        addRows_(stepIndex + 1, 1);
        in.cursor = step.next(in.cursor);
      }
      if (++in.pos < in.rows()) in.cursor = in.firsts[in.pos];
    }
    return true;
  }

  // Hands every row of the last batch that has matches to the consumer,
  // with the right rows that its ancestors were combined with.
  void emitLast() {
    const std::size_t s = batches_.size() - 1;
    Batch& in = batches_[s];
    const JoinStep* step = steps_.empty() ? nullptr : steps_[plan_[s].step];
    if (step != nullptr) probe(s);
    for (std::size_t i = 0; i < in.rows(); ++i) {
      if (step == nullptr) {
        consumer_.group(LeftRow{in.firstTexts[i], {}}, nullptr, MatchRange());
        continue;
      }
      if (in.firsts[i] == JoinStep::kNone) continue;
      std::uint32_t row = static_cast<std::uint32_t>(i);
      for (std::size_t t = s; t > 0; --t) {
        path_[plan_[t - 1].step] = batches_[t].matches[row];
        row = batches_[t].parents[row];
      }
      addRows_(steps_.size(),
               consumer_.group(LeftRow{batches_[0].firstTexts[row], path_}, step, step->range(in.firsts[i])));
    }
    in.clear();
  }

  // Moves rows down the stages, depth first, until every batch is empty:
  // a batch whose next batch is full waits for that one to be passed on;
  // a batch used up passes on what its next batch holds before it is
  // emptied.
  void pump() {
    const std::size_t last = batches_.size() - 1;
    std::size_t s = 0;
    for (;;) {
      if (s == last) {
        emitLast();
        if (s == 0) return;
        --s;
        continue;
      }
      if (!advance(s) || batches_[s + 1].rows() > 0) {
        ++s;
        continue;
      }
      batches_[s].clear();
      if (s == 0) return;
      --s;
    }
  }

  std::span<const JoinStep* const> steps_;
  std::span<const StagePlan> plan_;
  Consumer& consumer_;
  AddRows& addRows_;
  std::vector<Batch> batches_;       // batches_[s]: the rows of stage s
  std::vector<std::uint32_t> path_;  // the matches of the row being emitted, step by step
};

}  // namespace natjoin
