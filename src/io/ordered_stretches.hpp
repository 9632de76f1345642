#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "copy_bytes.hpp"
#include "row_chunks.hpp"

namespace natjoin {

// Stretches of a table's rows that a worker takes one at a time: about
// `size` bytes (at least one line) each, each ending after a line end or at
// the end of the text.
std::vector<std::string_view> splitIntoStretches(std::string_view text, std::size_t size);

// What runInOrder() holds in flight, whatever the thread count.
namespace ordered {
// Output goes from a worker to the drain in pieces of this size.
inline constexpr std::size_t kPiece = std::size_t{256} << 10;
// A worker takes a stretch at most this many ahead of the one drained...
inline constexpr std::size_t kMostAhead = 64;
// ...and waits while more output than this waits for the drain...
inline constexpr std::size_t kMostInFlight = std::size_t{16} << 20;
// ...unless its stretch is the one drained, which waits only while this
// many of its pieces wait.
inline constexpr std::size_t kHeadPieces = 4;

struct Piece {
  std::unique_ptr<char[]> bytes;  // kPiece of them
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
  };
  std::mutex mutex;
  std::condition_variable changed;
  // The stretches from `first` on (those before are drained): numbered
  // from the start of the table, stretches[i - first] is stretch i.
  std::deque<Stretch> stretches;
  std::size_t first = 0;
  std::size_t head = 0;  // the stretch being drained
  std::size_t next = 0;  // the next stretch to take
  bool reading = false;  // a worker is reading the next chunk
  bool allRead = false;
  std::size_t inFlight = 0;  // bytes of pieces handed over and not drained
  bool stop = false;
  std::exception_ptr failure;
  // Pieces the drain is done with, for the workers to fill again: freeing
  // each on another thread than the one that allocated it makes the
  // allocator give its pages back and fault them in again. Never more than
  // the pieces that were in flight at once.
  std::vector<Piece> spare;
  std::size_t ahead = 0;        // how far ahead of head a worker may take a stretch
  std::size_t maxInFlight = 0;  // bytes

  Piece freshPiece() {
    if (spare.empty()) return Piece{std::make_unique_for_overwrite<char[]>(kPiece), 0};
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
      : shared_(shared), piece_{std::make_unique_for_overwrite<char[]>(kPiece), 0} {}

  // The hot path of every result row: small enough to be inlined, the
  // hand-over kept out of it.
  void append(std::string_view bytes) {
    if (bytes.size() < kPiece - piece_.size) [[likely]] {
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
    s.changed.notify_all();
    s.changed.wait(lock, [&] {
      return s.stop || last || s.inFlight <= s.maxInFlight ||
             (stretch_ == s.head && s.stretches[stretch_ - s.first].pieces.size() < kHeadPieces);
    });
    if (s.stop) throw Stopped{};
  }

 private:
  [[gnu::noinline]] void appendAcross(std::string_view bytes) {
    for (;;) {
      const std::size_t n = std::min(bytes.size(), kPiece - piece_.size);
      std::copy_n(bytes.begin(), n, piece_.bytes.get() + piece_.size);
      piece_.size += n;
      bytes.remove_prefix(n);
      if (piece_.size < kPiece) return;
      handOver(std::nullopt);
    }
  }

  Shared<Outcome>& shared_;
  Piece piece_;
  std::size_t stretch_ = 0;
};

}  // namespace ordered

// Runs work over the stretches of a table's rows, on `threads` workers,
// and hands what each stretch made to one drain, on this thread, in the
// order of the stretches: every byte of its output (drain.append), then
// its outcome (drain.stretchDone(bytes, outcome), with the size of its
// rows: they may no longer be there to read).
//
// The rows come a chunk at a time from nextChunk() (which gives
// std::optional<RowChunk>), read by whichever worker finds no stretch left
// to take, and are cut into stretches of about stretchSize bytes.
// makeWorker(sink) is called once for each worker, with the sink its
// output goes to (append(std::string_view)), and gives a callable that
// works on one stretch: Outcome(std::string_view rows). With one thread
// everything runs inline on this thread, and the sink is the drain itself.
//
// Memory in flight is bounded by the constants of `ordered`, not by the
// thread count: only the chunks that the stretches up to kMostAhead past
// the drained one lie in are held, and the output waiting for the drain.
//
// beforeDrain() runs on this thread once the workers have started, before
// the first byte is drained: the start of the output is written while they
// work on the first stretches. An exception from any worker, the chunks or
// the drain stops every worker and is rethrown here.
template <typename NextChunk, typename MakeWorker, typename Drain, typename BeforeDrain>
void runInOrder(NextChunk&& nextChunk, std::size_t stretchSize, unsigned threads, MakeWorker&& makeWorker,
                Drain& drain, BeforeDrain&& beforeDrain) {
  if (threads <= 1) {
    beforeDrain();
    auto work = makeWorker(drain);
    while (const std::optional<RowChunk> chunk = nextChunk()) {
      for (const std::string_view rows : splitIntoStretches(chunk->text, stretchSize)) {
        drain.stretchDone(rows.size(), work(rows));
      }
    }
    return;
  }

  using Worker = std::invoke_result_t<MakeWorker&, Drain&>;
  using Outcome = std::invoke_result_t<Worker&, std::string_view>;
  using Sink = ordered::PieceSink<Outcome>;
  ordered::Shared<Outcome> s;
  s.ahead = std::min(4 * std::size_t{threads}, ordered::kMostAhead);
  s.maxInFlight = std::min(s.ahead * ordered::kPiece * 4, ordered::kMostInFlight);

  auto worker = [&] {
    try {
      Sink sink(s);
      auto work = makeWorker(sink);
      for (;;) {
        std::string_view rows;
        {
          std::unique_lock lock(s.mutex);
          const auto offered = [&] { return s.first + s.stretches.size(); };
          s.changed.wait(lock, [&] {
            return s.stop || (s.next < offered() && s.next < s.head + s.ahead) ||
                   (s.next == offered() && (s.allRead || (!s.reading && s.next < s.head + s.ahead)));
          });
          if (s.stop || (s.allRead && s.next == offered())) return;
          if (s.next == offered()) {
            // Read the next chunk, outside the lock, and offer its stretches.
            s.reading = true;
            lock.unlock();
            std::optional<RowChunk> chunk = nextChunk();
            std::vector<std::string_view> stretches;
            if (chunk) stretches = splitIntoStretches(chunk->text, stretchSize);
            lock.lock();
            s.reading = false;
            if (!chunk) s.allRead = true;
            for (const std::string_view stretch : stretches) s.stretches.push_back({stretch, chunk->bytes, {}, {}});
            s.changed.notify_all();
            continue;
          }
          sink.startStretch(s.next);
          rows = s.stretches[s.next++ - s.first].rows;
        }
        sink.handOver(work(rows));
      }
    } catch (const ordered::Stopped&) {
    } catch (...) {
      const std::scoped_lock lock(s.mutex);
      if (!s.failure) s.failure = std::current_exception();
      s.stop = true;
      s.changed.notify_all();
    }
  };

  std::vector<std::thread> workers;
  auto finish = [&] {
    {
      const std::scoped_lock lock(s.mutex);
      s.stop = true;
      s.changed.notify_all();
    }
    for (std::thread& t : workers) t.join();
  };
  try {
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(worker);
    beforeDrain();
    std::unique_lock lock(s.mutex);
    while (!s.stop && !(s.allRead && s.head == s.first + s.stretches.size())) {
      if (s.head == s.first + s.stretches.size()) {
        s.changed.wait(lock);
        continue;
      }
      auto& stretch = s.stretches[s.head - s.first];
      if (!stretch.pieces.empty()) {
        ordered::Piece piece = std::move(stretch.pieces.front());
        stretch.pieces.pop_front();
        lock.unlock();
        drain.append(std::string_view(piece.bytes.get(), piece.size));
        lock.lock();
        s.inFlight -= piece.size;
        piece.size = 0;
        s.spare.push_back(std::move(piece));
        s.changed.notify_all();
      } else if (stretch.outcome) {
        Outcome outcome = std::move(*stretch.outcome);
        const std::size_t rowBytes = stretch.rows.size();
        ++s.head;
        // A drained stretch is dropped; the workers only look from head on.
        while (s.first < s.head && s.first < s.next) {
          s.stretches.pop_front();
          ++s.first;
        }
        s.changed.notify_all();
        lock.unlock();
        drain.stretchDone(rowBytes, std::move(outcome));
        lock.lock();
      } else {
        s.changed.wait(lock);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace natjoin
