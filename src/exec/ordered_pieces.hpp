#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "exec/threads.hpp"
#include "format/copy_bytes.hpp"
#include "format/slices.hpp"
#include "memory/memory_plan.hpp"

// The parts of runInOrder() (ordered_stretches.hpp) that its workers and
// its drain share: the bounds on what is in flight, the pieces output
// travels in, the state under one mutex, and the sink a worker writes to.

namespace natjoin {

// What runInOrder() holds in flight, whatever the thread count.
namespace ordered {
// A worker takes a stretch at most this many ahead of the one drained...
inline constexpr std::size_t kMostAhead = 64;
// ...and waits while more output than memory_plan::kMostInFlight waits
// for the drain...
// ...unless its stretch is the one drained, which waits only while this
// many of its pieces wait.
inline constexpr std::size_t kHeadPieces = 4;

struct Piece {
  std::unique_ptr<char[]> bytes;  // memory_plan::kPiece of them
  std::size_t size = 0;           // the first `size` are written
};

// The state the workers and the drain share, under `mutex`.
template <typename Outcome>
struct Shared {
  struct Stretch {
    std::string_view rows;
    std::shared_ptr<const char[]> bytes;  // the chunk that rows lies in, while it is needed
    std::deque<Piece> pieces;
    std::optional<Outcome> outcome;  // once done
    std::exception_ptr failure;      // or this, once it failed
  };
  std::mutex mutex;
  // The drain waits on drainable: for its stretch's next piece, outcome or
  // failure, for stretches to be offered, or for the run to stop. The
  // workers wait on workable: for a stretch they may take, for output to
  // be drained, or for the run to stop. Each wakes only the side that can
  // go on: on a machine of few cores, a thread woken for nothing costs
  // two switches.
  std::condition_variable drainable;
  std::condition_variable workable;
  // The stretches from `first` on (those before are drained): numbered
  // from the start of the table, stretches[i - first] is stretch i.
  std::deque<Stretch> stretches;
  std::size_t first = 0;
  std::size_t head = 0;  // the stretch being drained
  std::size_t next = 0;  // the next stretch to take
  bool reading = false;  // a worker is reading the next chunk
  bool allRead = false;
  std::size_t inFlight = 0;  // bytes of pieces handed over and not drained
  // The first stretch that failed: none from there on is taken, and the
  // run ends with its failure once the drain reaches it.
  std::size_t failedAt = SIZE_MAX;
  bool stop = false;
  // A worker's own failure, apart from those of the stretches it works
  // on: it stops the run, and is rethrown once every worker is joined.
  FirstFailure failure;
  // Pieces the drain is done with, for the workers to fill again: freeing
  // each on another thread than the one that allocated it makes the
  // allocator give its pages back and fault them in again. Never more than
  // the pieces that were in flight at once.
  std::vector<Piece> spare;
  std::size_t ahead = 0;        // how far ahead of head a worker may take a stretch
  std::size_t maxInFlight = 0;  // bytes

  void wakeAll() {
    drainable.notify_all();
    workable.notify_all();
  }

  Piece freshPiece() {
    if (spare.empty()) return Piece{std::make_unique_for_overwrite<char[]>(memory_plan::kPiece), 0};
    Piece piece = std::move(spare.back());
    spare.pop_back();
    return piece;
  }
};

// Unwinds a worker once the run has stopped.
struct Stopped {};

// The sink of one worker: its stretch's output, a piece at a time, handed
// over when full. The drain joins the pieces, so a row may be cut anywhere.
template <typename Outcome>
class PieceSink {
 public:
  explicit PieceSink(Shared<Outcome>& shared)
      : shared_(shared), piece_{std::make_unique_for_overwrite<char[]>(memory_plan::kPiece), 0} {}

  // The hot path of every result row: small enough to be inlined, the
  // hand-over kept out of it.
  void append(std::string_view bytes) {
    if (bytes.size() < memory_plan::kPiece - piece_.size) [[likely]] {
      copyBytes(piece_.bytes.get() + piece_.size, bytes.data(), bytes.size());
      piece_.size += bytes.size();
      return;
    }
    appendAcross(bytes);
  }

  void startStretch(std::size_t stretch) { stretch_ = stretch; }

  // Hands over the piece; with the outcome, the stretch is done. Waits
  // while too much is in flight; throws Stopped once the run has stopped.
  void handOver(std::optional<Outcome> outcome) {
    Shared<Outcome>& s = shared_;
    std::unique_lock lock(s.mutex);
    const bool last = outcome.has_value();
    auto& stretch = s.stretches[stretch_ - s.first];
    s.inFlight += piece_.size;
    if (piece_.size > 0) {
      stretch.pieces.push_back(std::move(piece_));
      piece_ = s.freshPiece();
    }
    if (last) {
      stretch.outcome.emplace(std::move(*outcome));
      stretch.bytes.reset();
    }
    // Only the head stretch's output can be drained now.
    if (stretch_ == s.head) s.drainable.notify_one();
    s.workable.wait(lock, [&] {
      return s.stop || last || s.inFlight <= s.maxInFlight ||
             (stretch_ == s.head && s.stretches[stretch_ - s.first].pieces.size() < kHeadPieces);
    });
    if (s.stop) throw Stopped{};
  }

  // Hands over what the stretch made before it failed, and the failure.
  void fail(std::exception_ptr failure) {
    Shared<Outcome>& s = shared_;
    const std::scoped_lock lock(s.mutex);
    auto& stretch = s.stretches[stretch_ - s.first];
    s.inFlight += piece_.size;
    if (piece_.size > 0) {
      stretch.pieces.push_back(std::move(piece_));
      piece_ = s.freshPiece();
    }
    stretch.failure = std::move(failure);
    stretch.bytes.reset();
    s.failedAt = std::min(s.failedAt, stretch_);
    s.wakeAll();
  }

 private:
  [[gnu::noinline]] void appendAcross(std::string_view bytes) {
    for (;;) {
      const std::size_t n = std::min(bytes.size(), memory_plan::kPiece - piece_.size);
      std::copy_n(bytes.begin(), n, piece_.bytes.get() + piece_.size);
      piece_.size += n;
      bytes.remove_prefix(n);
      if (piece_.size < memory_plan::kPiece) return;
      handOver(std::nullopt);
    }
  }

  Shared<Outcome>& shared_;
  Piece piece_;
  std::size_t stretch_ = 0;
};

}  // namespace ordered

}  // namespace natjoin
