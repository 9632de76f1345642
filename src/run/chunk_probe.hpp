#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/split.hpp"
#include "join/join_step.hpp"
#include "memory/memory_plan.hpp"
#include "query/batched_steps.hpp"
#include "query/query.hpp"
#include "query/stage_plan.hpp"
#include "spill/spill_store.hpp"
#include "store/spill_records.hpp"

// A spilling step joins each chunk of a partition's right rows with the
// partition's left rows: the chunk's JoinStep is probed by a batch of left
// rows at a time, through the same BatchedSteps as a held query.

namespace natjoin {

// The key hashes of a chunk's right rows, as a set of bits picked by each
// hash's top bits, 16 to 32 bits a row: a left row whose hash is not in it
// matches no row of the chunk, and is neither split nor probed. Where a
// partition takes several chunks, each meets every left row of the
// partition, most of which match in another.
class ChunkFilter {
 public:
  explicit ChunkFilter(std::size_t rows) {
    const std::size_t bits = std::bit_ceil(std::max<std::size_t>(rows * 16, 64));
    shift_ = 64 - std::countr_zero(bits);
    words_.assign(bits / 64, 0);
  }
  void add(std::uint64_t hash) {
    const std::uint64_t bit = hash >> shift_;
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  bool mayHold(std::uint64_t hash) const {
    const std::uint64_t bit = hash >> shift_;
    return (words_[bit / 64] >> (bit % 64) & 1) != 0;
  }

 private:
  int shift_ = 0;
  std::vector<std::uint64_t> words_;
};

// Probes the chunk's step with every row of `lefts` that the filter lets
// through, a batch at a time (BatchedSteps over the one step), in their
// order; AddRows as BatchedSteps takes it. Each group that the consumer
// gets (see pipeline.hpp) has for LeftRow::firstText the start of a result
// record of its left row (see spill_records.hpp): its position, 4 bytes of
// length for the consumer to set, and its values as they stand in its
// line, commas between.
template <typename Consumer, typename AddRows>
void probeChunk(const JoinStep& step, const ChunkFilter& filter, KeyedRows lefts, Consumer& consumer,
                AddRows& addRows) {
  const JoinStep* const steps[] = {&step};
  const std::vector<StagePlan> plan = planStages(step.leftWidth(), steps);
  // A row carries its values up to the last that the probe reads.
  const std::size_t carried = plan.front().carried.size();
  BatchedSteps<Consumer, AddRows> batched(steps, plan, consumer, addRows);
  // The batches hold views into `held`, which is never grown while they
  // do: once it is full, every row in the batches is passed on first.
  std::string held;
  held.reserve(memory_plan::kProbedLeftBytes);
  while (const auto row = lefts.next()) {
    if (!filter.mayHold(row->hash)) continue;
    const std::size_t size = 12 + row->payload.size();
    if (held.size() + size > held.capacity()) {
      batched.finish();
      held.clear();
      held.reserve(std::max(size, memory_plan::kProbedLeftBytes));
    }
    const std::size_t at = held.size();
    appendRecord(held, row->position, row->payload);
    const std::string_view record(held.data() + at, size);
    // The payload's last comma stays for the split, so that an empty last
    // value is one; the text that result rows begin with ends before it.
    splitFirstPieces(record.substr(12), carried, batched.firstValues());
    batched.add(record.substr(0, size - 1));
  }
  batched.finish();
}

// A consumer of probeChunk() that writes each result row as a record of
// its run: its left row's position and text, the match's kept values, and
// a comma. A left row of several matches whose text the merge can hold
// (memory_plan::kMostSharedText) writes it once, in a group (see
// spill_records.hpp). Counts the rows' bytes as lines ("payload\n").
class RunRecords {
 public:
  explicit RunRecords(SpillWriter& out) : out_(out) {}

  std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches) {
    // A chunk runs one step, so every group has one; the pipeline hands a
    // null step only to a query of no step.
    if (last == nullptr) throw std::logic_error("a chunk of a spilling step was run without its step");
    const std::uint64_t position = numberAt(left.firstText.substr(0, 8));
    const std::string_view leftText = left.firstText.substr(12);
    auto second = matches.begin();
    if (second == matches.end()) return 0;
    ++second;
    const bool shared = second != matches.end() && leftText.size() <= memory_plan::kMostSharedText;
    // The record's head and left text, made once: each row sets its
    // length and puts its kept values after them. A group's rows after its
    // head leave the left text out.
    auto begin = [&](std::uint64_t kind, bool head) {
      record_.clear();
      appendNumber(record_, position | kind, 8);
      appendNumber(record_, 0, 4);
      if (head) appendNumber(record_, leftText.size(), 4);
    };
    begin(shared ? kGroupHead : 0, shared);
    std::size_t start = record_.size();
    record_ += leftText;
    std::size_t keptAt = record_.size();
    std::uint64_t n = 0;
    for (const std::uint32_t r : matches) {
      if (shared && n == 1) {
        begin(kInGroup, false);
        start = keptAt = record_.size();
      }
      record_.resize(keptAt);
      last->appendKeptText(r, record_);
      record_ += ',';
      const std::size_t payload = record_.size() - start;
      setNumberAt(record_, 8, payload, 4);
      out_.append(record_);
      bytes_ += (shared && n != 0 ? leftText.size() : 0) + payload + 1;
      ++n;
    }
    return n;
  }

  std::uint64_t bytes() const { return bytes_; }

 private:
  SpillWriter& out_;
  std::string record_;
  std::uint64_t bytes_ = 0;
};

}  // namespace natjoin
