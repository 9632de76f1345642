#include "run/run_merge.hpp"

#include <algorithm>
#include <cstring>

#include "exec/parallel_for.hpp"
#include "memory/memory_plan.hpp"
#include "store/spill_records.hpp"

namespace natjoin {

namespace {

bool later(const auto& a, const auto& b) {
  return a.position != b.position ? a.position > b.position : a.run > b.run;
}

}  // namespace

RunMerge::RunMerge(std::span<const SpilledRun> runs, SpillStore& store, std::uint64_t memory)
    : heads_(runs.size()), shared_(runs.size()) {
  const std::size_t buffer = memory_plan::mergeReadBuffer(memory, runs.size());
  readers_.reserve(runs.size());
  for (const SpilledRun& run : runs) readers_.emplace_back(*run.file, store, run.begin, run.end, buffer);
  heap_.reserve(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (const std::uint64_t position = readHead(r); position != kNoRow) {
      heap_.push_back(Head{position, r});
      std::push_heap(heap_.begin(), heap_.end(), [](const Head& a, const Head& b) { return later(a, b); });
    }
  }
}

std::uint64_t RunMerge::readHead(std::size_t run) {
  SpillReader& in = readers_[run];
  // What a take gives is gone at the next: each number is read at once.
  const std::string_view position = in.take(8);
  if (position.empty()) return kNoRow;
  const std::uint64_t tagged = numberAt(position);
  const std::string_view length = in.take(4);
  if (length.empty()) return kNoRow;
  RecordHead& head = heads_[run];
  head.kind = tagged & ~kPositionBits;
  head.payload = numberAt(length);
  if (head.kind == kGroupHead) {
    const std::string_view shared = in.take(4);
    if (shared.empty()) return kNoRow;
    head.shared = numberAt(shared);
  }
  return tagged & kPositionBits;
}

template <typename Put>
void RunMerge::streamPayload(std::size_t run, Put&& put) {
  const RecordHead& head = heads_[run];
  std::uint64_t toShare = 0;
  if (head.kind == kGroupHead) {
    shared_[run].clear();
    toShare = head.shared;
  }
  for (std::uint64_t left = head.payload; left > 0;) {
    const std::string_view piece = readers_[run].takeSome(static_cast<std::size_t>(left));
    if (piece.empty()) return;  // a run cut short ends here; it was written whole
    if (toShare > 0) {
      const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(toShare, piece.size()));
      shared_[run].append(piece.substr(0, kept));
      toShare -= kept;
    }
    put(piece);
    left -= piece.size();
  }
}

template <typename More, typename Row, typename Put>
void RunMerge::takeTop(More&& more, Row&& row, Put&& put) {
  const Head head = heap_.front();
  // A run's rows of one position follow one another: they go before any
  // other run is looked at, while more() allows. Stopped among them, the
  // run stays on top, since what goes before it is gone.
  std::uint64_t next = kNoRow;
  do {
    row(head.position, head.run);
    streamPayload(head.run, put);
    next = readHead(head.run);
  } while (next == head.position && more());
  // The run's next row takes its place on top and sinks to where it
  // belongs: one pass down the heap a row, not a pop and a push.
  if (next != kNoRow) {
    replaceTop(Head{next, head.run});
  } else {
    dropTop();
  }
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

std::optional<RowChunk> RunMerge::next(std::size_t chunkSize) {
  if (heap_.empty()) return std::nullopt;
  std::string text;
  text.reserve(chunkSize + 256);
  // A line's end is added before the next row's payload, and after the last.
  bool open = false;
  auto row = [&](std::uint64_t, std::size_t run) {
    if (open) text += '\n';
    open = true;
    if (heads_[run].kind == kInGroup) text += shared_[run];
  };
  auto put = [&](std::string_view piece) { text += piece; };
  auto more = [&] { return text.size() < chunkSize; };
  while (!heap_.empty() && more()) takeTop(more, row, put);
  text += '\n';
  // The chunk keeps the text it was made in, without a copy.
  const auto owner = std::make_shared<const std::string>(std::move(text));
  RowChunk chunk;
  chunk.text = *owner;
  chunk.offset = offset_;
  chunk.bytes = std::shared_ptr<const char[]>(owner, owner->data());
  offset_ += chunk.text.size();
  return chunk;
}

void RunMerge::writeRun(SpillWriter& out) {
  std::string head;
  // Records are copied as they stand: a group's rows stay one after
  // another, since a run's rows of one position are taken together.
  auto row = [&](std::uint64_t position, std::size_t run) {
    const RecordHead& record = heads_[run];
    head.clear();
    appendNumber(head, position | record.kind, 8);
    appendNumber(head, record.payload, 4);
    if (record.kind == kGroupHead) appendNumber(head, record.shared, 4);
    out.append(head);
  };
  auto put = [&](std::string_view piece) { out.append(piece); };
  while (!heap_.empty()) takeTop([] { return true; }, row, put);
}

void mergeInPasses(std::vector<SpilledRun>& runs, std::vector<std::unique_ptr<SpillFile>>& files,
                   SpillStore& store, std::size_t fanIn, std::uint64_t memory, unsigned threads) {
  fanIn = std::max<std::size_t>(fanIn, 2);
  threads = std::max(threads, 1U);
  // Each merge of a pass runs on a thread of its own, with its share of
  // the memory: its groups are as large as that share buys.
  const std::uint64_t perMerge = memory / threads;
  const std::size_t group = std::max<std::size_t>(memory_plan::mergeFanIn(perMerge), 2);
  while (runs.size() > fanIn) {
    const std::size_t groups = (runs.size() + group - 1) / group;
    std::vector<std::unique_ptr<SpillFile>> merged(groups);
    std::vector<SpilledRun> next(groups);
    for (auto& file : merged) file = store.create();
    parallelFor(groups, threads, [&](std::size_t g) {
      const std::size_t from = g * group;
      const std::size_t count = std::min(group, runs.size() - from);
      SpillWriter out(*merged[g], store);
      RunMerge(std::span<const SpilledRun>(runs).subspan(from, count), store, perMerge).writeRun(out);
      out.flush();
      next[g] = SpilledRun{merged[g].get(), 0, out.size()};
    });
    runs = std::move(next);
    files = std::move(merged);
  }
}

}  // namespace natjoin
