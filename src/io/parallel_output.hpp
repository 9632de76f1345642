#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "query.hpp"
#include "result_writer.hpp"

namespace natjoin {

// Writes everything the output holds, as writeOutput() does and to the
// same bytes, with `threads` workers that each take the next stretch of
// the first table's rows and write its result rows into pieces of their
// own, while this thread hands the pieces to `out` in order.
//
// Memory in flight is bounded: a worker takes a stretch only a few
// stretches ahead of the one being written, and one whose output grows
// past the bound (a Cartesian product) waits until the writer has caught
// up, unless its stretch is the one being written, whose pieces go out as
// they come. An exception on any thread (a failed write, memory) stops
// every worker and is rethrown here. Requires query.check() done.
template <typename Sink>
std::vector<std::uint64_t> writeOutputInParallel(Sink& out, std::string_view input, const Query& query,
                                                 unsigned threads, Progress* progress = nullptr,
                                                 InputCopy copy = InputCopy::Included) {
  writeHead(out, input, query, copy);
  const KeptText kept(lastStepOf(query));
  const std::string_view lineEnd = lineEndOf(input);

  // Stretches small enough that every worker gets many, even when a short
  // first table gives a large result.
  constexpr std::size_t kPiece = std::size_t{256} << 10;
  const std::size_t ahead = 4 * std::size_t{threads};
  const std::size_t maxInFlight = ahead * kPiece * 4;
  const std::string_view rows = query.firstRows();
  const std::vector<std::string_view> stretches = splitIntoStretches(
      rows, std::clamp<std::size_t>(rows.size() / (16 * std::size_t{threads}), 1, kLargestStretch));

  struct Stretch {
    std::deque<std::string> pieces;
    bool done = false;
  };
  struct Stopped {};  // unwinds a worker once the run has stopped
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Stretch> output(stretches.size());
  std::size_t head = 0;  // the stretch being written
  std::size_t next = 0;  // the next stretch to take
  std::size_t inFlight = 0;
  bool stop = false;
  std::exception_ptr failure;
  std::vector<std::uint64_t> counts(query.stepCount() + 1, 0);

  // The sink of one worker: a piece at a time, handed over when full.
  struct Pieces {
    std::size_t stretch = 0;
    std::string piece;
    std::mutex* mutex;
    std::condition_variable* changed;
    std::vector<Stretch>* output;
    const std::size_t* head;
    std::size_t* inFlight;
    const bool* stop;
    std::size_t maxInFlight;

    void append(std::string_view bytes) {
      piece.append(bytes);
      if (piece.size() >= kPiece) handOver(false);
    }
    void handOver(bool last) {
      std::unique_lock lock(*mutex);
      *inFlight += piece.size();
      if (!piece.empty()) (*output)[stretch].pieces.push_back(std::move(piece));
      piece = std::string();
      piece.reserve(kPiece + 4096);
      (*output)[stretch].done = last;
      changed->notify_all();
      changed->wait(lock, [&] { return *stop || last || stretch == *head || *inFlight <= maxInFlight; });
      if (*stop) throw Stopped{};
    }
  };

  auto work = [&] {
    try {
      Pieces sink{0, {}, &mutex, &changed, &output, &head, &inFlight, &stop, maxInFlight};
      sink.piece.reserve(kPiece + 4096);
      ResultRows<Pieces> writer(sink, kept, lineEnd);
      for (;;) {
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stop || next >= stretches.size() || next < head + ahead; });
          if (stop || next >= stretches.size()) return;
          sink.stretch = next++;
        }
        const std::vector<std::uint64_t> c = query.runRows(writer, stretches[sink.stretch]);
        sink.handOver(true);
        if (progress != nullptr) progress->stretchDone(stretches[sink.stretch].size(), c.back());
        const std::scoped_lock lock(mutex);
        for (std::size_t i = 0; i < c.size(); ++i) counts[i] += c[i];
      }
    } catch (const Stopped&) {
    } catch (...) {
      const std::scoped_lock lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
      changed.notify_all();
    }
  };

  std::vector<std::thread> workers;
  auto finish = [&] {
    {
      const std::scoped_lock lock(mutex);
      stop = true;
      changed.notify_all();
    }
    for (std::thread& t : workers) t.join();
  };
  try {
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
    std::unique_lock lock(mutex);
    while (head < output.size() && !stop) {
      Stretch& s = output[head];
      if (!s.pieces.empty()) {
        const std::string piece = std::move(s.pieces.front());
        s.pieces.pop_front();
        lock.unlock();
        out.append(piece);
        lock.lock();
        inFlight -= piece.size();
        changed.notify_all();
      } else if (s.done) {
        ++head;
        changed.notify_all();
      } else {
        changed.wait(lock);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (failure) std::rethrow_exception(failure);
  return counts;
}

}  // namespace natjoin
