#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "join/join_step.hpp"
#include "query/query.hpp"

namespace natjoin {

// The steps of a query of two or more steps, run a batch of rows at a time
// at every step: each step probes a whole batch of its left rows at once
// (hash all, fetch all ahead, then compare), so that the cache misses of a
// large right operand overlap at every step, not only the first. Rows go
// from batch to batch in order, so the result keeps the nested loop's
// order.
//
// A row is copied whole into each step's batch, which costs its width at
// every step: fine for the usual few steps, so a query of very many steps
// walks depth first instead (see Query::runRows).
//
// Feed it the first table's rows with add(), then finish(). AddRows is
// called as addRows(stage, n) for every n rows a stage gives, before they
// go further (the row limit's check).
template <typename Consumer, typename AddRows>
class BatchedSteps {
 public:
  BatchedSteps(std::span<const JoinStep* const> steps, std::size_t firstWidth, Consumer& consumer,
               AddRows& addRows)
      : steps_(steps),
        firstWidth_(firstWidth),
        consumer_(consumer),
        addRows_(addRows),
        batches_(steps.size()) {
    for (std::size_t s = 0; s < steps.size(); ++s) {
      Batch& b = batches_[s];
      b.width = steps[s]->leftWidth();
      b.capacity = std::clamp<std::size_t>(kValues / b.width, 1, kRows);
      b.values.reserve(b.capacity * b.width);
      b.firstTexts.reserve(b.capacity);
    }
  }

  // Takes one row of the first table: its values and its text.
  void add(std::span<const std::string_view> values, std::string_view firstText) {
    Batch& b = batches_.front();
    b.values.insert(b.values.end(), values.begin(), values.end());
    b.firstTexts.push_back(firstText);
    if (b.rows() == b.capacity) pump(false);
  }

  // Puts every row still held through the remaining steps.
  void finish() { pump(true); }

 private:
  static constexpr std::size_t kRows = 1024;     // rows in a batch at most
  static constexpr std::size_t kValues = 16384;  // values in a batch at most (wide rows)

  // The left rows of one step, back to back, with the first table's text of
  // each; once probed, each row's first match and how far it has gone on.
  struct Batch {
    std::size_t width = 0;
    std::size_t capacity = 0;  // in rows
    std::vector<std::string_view> values;
    std::vector<std::string_view> firstTexts;
    std::vector<std::uint32_t> firsts;
    bool probed = false;
    std::size_t pos = 0;                     // the row being passed on
    std::uint32_t cursor = JoinStep::kNone;  // its next match to pass on

    std::size_t rows() const { return firstTexts.size(); }
    std::span<const std::string_view> row(std::size_t i) const {
      return std::span<const std::string_view>(values).subspan(i * width, width);
    }
    void clear() {
      values.clear();
      firstTexts.clear();
      probed = false;
    }
  };

  void probe(std::size_t s) {
    Batch& in = batches_[s];
    in.firsts.resize(in.rows());
    steps_[s]->firstMatches(in.values, in.firsts);
    in.probed = true;
    in.pos = 0;
    in.cursor = in.firsts[0];
  }

  // Passes the rows of batch s through step s into batch s + 1. Returns
  // true once batch s is used up, false when batch s + 1 is full first.
  bool advance(std::size_t s) {
    Batch& in = batches_[s];
    Batch& out = batches_[s + 1];
    if (in.rows() == 0) return true;
    if (!in.probed) probe(s);
    const JoinStep& step = *steps_[s];
    while (in.pos < in.rows()) {
      while (in.cursor != JoinStep::kNone) {
        if (out.rows() == out.capacity) return false;
        const auto row = in.row(in.pos);
        out.values.insert(out.values.end(), row.begin(), row.end());
        step.appendKept(in.cursor, out.values);
        out.firstTexts.push_back(in.firstTexts[in.pos]);
        addRows_(s + 1, 1);
        in.cursor = step.next(in.cursor);
      }
      if (++in.pos < in.rows()) in.cursor = in.firsts[in.pos];
    }
    in.clear();
    return true;
  }

  // Hands every row of the last batch to the consumer with its matches.
  void emitLast() {
    const std::size_t s = batches_.size() - 1;
    Batch& in = batches_[s];
    if (in.rows() == 0) return;
    probe(s);
    const JoinStep* step = steps_[s];
    for (std::size_t i = 0; i < in.rows(); ++i) {
      addRows_(s + 1, consumer_.group(LeftRow{in.row(i), in.firstTexts[i], firstWidth_, 0}, step,
                                      step->range(in.firsts[i])));
    }
    in.clear();
  }

  // Moves rows down the steps: from a full first batch until it is used up
  // (rows that do not fill a later batch wait there for more), or with
  // `final`, until every batch is empty.
  void pump(bool final) {
    const std::size_t last = batches_.size() - 1;
    std::size_t s = 0;
    for (;;) {
      if (s == last) {
        emitLast();
        --s;
        continue;
      }
      if (!advance(s)) {
        ++s;
        continue;
      }
      if (final && batches_[s + 1].rows() > 0) {
        ++s;
        continue;
      }
      if (s == 0) return;
      --s;
    }
  }

  std::span<const JoinStep* const> steps_;
  std::size_t firstWidth_;
  Consumer& consumer_;
  AddRows& addRows_;
  std::vector<Batch> batches_;  // batches_[s]: the left rows of step s
};

}  // namespace natjoin
