#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "exec/ordered_pieces.hpp"
#include "exec/threads.hpp"
#include "format/row_chunks.hpp"
#include "format/slices.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

// Stretches of a table's rows that a worker takes one at a time: about
// `size` bytes (at least one line) each, each ending after a line end or at
// the end of the text.
std::vector<std::string_view> splitIntoStretches(std::string_view text, std::size_t size);

// The stretch size for a table of `bytes` on `threads` threads, at most
// `largest`: with several, small enough that every thread gets many, even
// when a short table gives a large result.
inline std::size_t stretchSizeFor(std::uint64_t bytes, unsigned threads,
                                  std::size_t largest = memory_plan::kLargestStretch) {
  if (threads <= 1) return largest;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(bytes / (16 * std::uint64_t{threads}), 1, largest));
}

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
// work on the first stretches. An exception thrown by the work on a
// stretch, or by nextChunk(), takes that stretch's place: the drain gets
// what came before it, and then it is rethrown here, so that a run fails
// as it would on one thread, with the first failure in the order of the
// rows. An exception from the drain is rethrown at once. Either stops
// every worker.
//
// A worker that cannot be started (the system has no room for its thread)
// is done without (exec/threads.hpp): the run goes on with those that
// started, or inline when none did.
template <typename NextChunk, typename MakeWorker, typename Drain, typename BeforeDrain>
void runInOrder(NextChunk&& nextChunk, std::size_t stretchSize, unsigned threads, MakeWorker&& makeWorker,
                Drain& drain, BeforeDrain&& beforeDrain) {
  auto inline_ = [&] {
    beforeDrain();
    auto work = makeWorker(drain);
    while (const std::optional<RowChunk> chunk = nextChunk()) {
      for (const std::string_view rows : splitIntoStretches(chunk->text, stretchSize)) {
        drain.stretchDone(rows.size(), work(rows));
      }
    }
  };
  if (threads <= 1) {
    inline_();
    return;
  }

  using Worker = std::invoke_result_t<MakeWorker&, Drain&>;
  using Outcome = std::invoke_result_t<Worker&, std::string_view>;
  using Sink = ordered::PieceSink<Outcome>;
  ordered::Shared<Outcome> s;
  s.ahead = std::min(4 * std::size_t{threads}, ordered::kMostAhead);
  s.maxInFlight = std::min(s.ahead * memory_plan::kPiece * 4, memory_plan::kMostInFlight);

  auto worker = [&] {
    try {
      Sink sink(s);
      auto work = makeWorker(sink);
      for (;;) {
        std::string_view rows;
        {
          std::unique_lock lock(s.mutex);
          const auto offered = [&] { return s.first + s.stretches.size(); };
          s.workable.wait(lock, [&] {
            return s.stop || s.next >= s.failedAt || (s.next < offered() && s.next < s.head + s.ahead) ||
                   (s.next == offered() && (s.allRead || (!s.reading && s.next < s.head + s.ahead)));
          });
          if (s.stop || s.next >= s.failedAt || (s.allRead && s.next == offered())) return;
          if (s.next == offered()) {
            // Read the next chunk, outside the lock, and offer its stretches;
            // a chunk that cannot be read is a failed stretch, the last.
            s.reading = true;
            lock.unlock();
            std::optional<RowChunk> chunk;
            std::exception_ptr unread;
            std::vector<std::string_view> stretches;
            try {
              chunk = nextChunk();
              if (chunk) stretches = splitIntoStretches(chunk->text, stretchSize);
            } catch (...) {
              unread = std::current_exception();
            }
            lock.lock();
            s.reading = false;
            if (!chunk) s.allRead = true;
            for (const std::string_view stretch : stretches)
              s.stretches.push_back({stretch, chunk->bytes, {}, {}, {}});
            if (unread) {
              s.failedAt = std::min(s.failedAt, offered());
              s.stretches.push_back({{}, {}, {}, {}, std::move(unread)});
            }
            s.wakeAll();
            continue;
          }
          sink.startStretch(s.next);
          rows = s.stretches[s.next++ - s.first].rows;
        }
        std::optional<Outcome> outcome;
        std::exception_ptr failed;
        try {
          outcome.emplace(work(rows));
        } catch (const ordered::Stopped&) {
          throw;
        } catch (...) {
          failed = std::current_exception();
        }
        if (failed) {
          sink.fail(std::move(failed));
        } else {
          sink.handOver(std::move(outcome));
        }
      }
    } catch (const ordered::Stopped&) {
    } catch (...) {
      s.failure.keep(std::current_exception());
      const std::scoped_lock lock(s.mutex);
      s.stop = true;
      s.wakeAll();
    }
  };

  Helpers workers;
  auto finish = [&] {
    {
      const std::scoped_lock lock(s.mutex);
      s.stop = true;
      s.wakeAll();
    }
    workers.join();
  };
  try {
    if (workers.start(threads, worker) == 0) {
      inline_();
      return;
    }
    beforeDrain();
    std::unique_lock lock(s.mutex);
    while (!s.stop && !(s.allRead && s.head == s.first + s.stretches.size())) {
      if (s.head == s.first + s.stretches.size()) {
        s.drainable.wait(lock);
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
        s.workable.notify_all();
      } else if (stretch.outcome) {
        Outcome outcome = std::move(*stretch.outcome);
        const std::size_t rowBytes = stretch.rows.size();
        ++s.head;
        // A drained stretch is dropped; the workers only look from head on.
        while (s.first < s.head && s.first < s.next) {
          s.stretches.pop_front();
          ++s.first;
        }
        s.workable.notify_all();
        lock.unlock();
        drain.stretchDone(rowBytes, std::move(outcome));
        lock.lock();
      } else if (stretch.failure) {
        std::rethrow_exception(stretch.failure);
      } else {
        s.drainable.wait(lock);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  s.failure.rethrowIfAny();
}

}  // namespace natjoin
