#include "run/run_merge.hpp"

#include <algorithm>
#include <cstring>

#include "plan/memory_plan.hpp"
#include "store/spill_records.hpp"

namespace natjoin {

namespace {

bool later(const auto& a, const auto& b) {
  return a.position != b.position ? a.position > b.position : a.run > b.run;
}

}  // namespace

RunMerge::RunMerge(std::span<const SpilledRun> runs, SpillStore& store, std::size_t chunkSize,
                   std::uint64_t memory)
    : current_(runs.size()), chunkSize_(chunkSize) {
  const std::size_t buffer = memory_plan::mergeReadBuffer(memory, runs.size());
  readers_.reserve(runs.size());
  for (const SpilledRun& run : runs) readers_.emplace_back(*run.file, store, run.begin, run.end, buffer);
  for (std::size_t r = 0; r < runs.size(); ++r) advance(r);
}

void RunMerge::advance(std::size_t run) {
  current_[run] = nextPlacedRow(readers_[run]);
  if (current_[run]) push(Head{current_[run]->position, run});
}

void RunMerge::push(Head head) {
  heap_.push_back(head);
  std::push_heap(heap_.begin(), heap_.end(), [](const Head& a, const Head& b) { return later(a, b); });
}

void RunMerge::replaceTop(Head head) {
  // Down from the top, each place taken by the earlier of its children
  // until the head is no later than both.
  const std::size_t n = heap_.size();
  std::size_t at = 0;
  for (;;) {
    std::size_t child = 2 * at + 1;
    if (child >= n) break;
    if (child + 1 < n && later(heap_[child], heap_[child + 1])) ++child;
    if (!later(head, heap_[child])) break;
    heap_[at] = heap_[child];
    at = child;
  }
  heap_[at] = head;
}

void RunMerge::dropTop() {
  const Head last = heap_.back();
  heap_.pop_back();
  if (!heap_.empty()) replaceTop(last);
}

std::optional<RowChunk> RunMerge::next() {
  if (heap_.empty()) return std::nullopt;
  std::string text;
  text.reserve(chunkSize_ + 256);
  while (!heap_.empty() && text.size() < chunkSize_) {
    const Head head = heap_.front();
    // A run's rows of one position follow one another: all of them go
    // before any other run is looked at.
    do {
      text += current_[head.run]->payload;
      text += '\n';
      current_[head.run] = nextPlacedRow(readers_[head.run]);
    } while (current_[head.run] && current_[head.run]->position == head.position);
    // The run's next row takes its place on top and sinks to where it
    // belongs: one pass down the heap a row, not a pop and a push.
    if (current_[head.run]) {
      replaceTop(Head{current_[head.run]->position, head.run});
    } else {
      dropTop();
    }
  }
  // The chunk keeps the text it was made in, without a copy.
  const auto owner = std::make_shared<const std::string>(std::move(text));
  RowChunk chunk;
  chunk.text = *owner;
  chunk.offset = offset_;
  chunk.bytes = std::shared_ptr<const char[]>(owner, owner->data());
  offset_ += chunk.text.size();
  return chunk;
}

}  // namespace natjoin
