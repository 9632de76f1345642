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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "copy_bytes.hpp"
#include "query.hpp"
#include "result_writer.hpp"

namespace natjoin {

// Writes everything the output holds, as writeOutput() does and to the
// same bytes, with `threads` workers that each take the next stretch of
// the first table's rows and write its result rows into pieces of their
// own, while this thread hands the pieces to `out` in order. The rows are
// read a chunk at a time by whichever worker finds no stretch left to take.
//
// Memory in flight is bounded, by constants that do not grow with
// `threads`: a worker takes a stretch at most kMostAhead stretches ahead
// of the one being written (so only the chunks those lie in are held), and
// one whose output grows past kMostInFlight (a Cartesian product) waits
// until the writer has caught up; the worker of the stretch being written
// waits only while kHeadPieces of its pieces wait for the writer, which
// writes them whatever the others hold. Each worker adds the one piece it
// fills (kPiece bytes), so the caller gives no more threads than it has
// CPUs for (see run()). An exception on any
// thread (a failed write or read, memory) stops every worker and is
// rethrown here. Requires query.check() done, or the rowCheck that
// query.checkAllButFirstRows() gave, as for writeOutput(): each stretch's
// findings are then absorbed here as it is written.
template <typename Sink>
std::vector<std::uint64_t> writeOutputInParallel(Sink& out, const Query& query, unsigned threads,
                                                 Progress* progress = nullptr,
                                                 InputCopy copy = InputCopy::Included,
                                                 RowCheck* rowCheck = nullptr) {
  const KeptText kept(lastStepOf(query));
  const std::string_view lineEnd = query.lineEnd();

  // Stretches small enough that every worker gets many, even when a short
  // first table gives a large result.
  constexpr std::size_t kPiece = std::size_t{256} << 10;
  constexpr std::size_t kMostAhead = 64;
  constexpr std::size_t kMostInFlight = std::size_t{16} << 20;
  constexpr std::size_t kHeadPieces = 4;
  const std::size_t ahead = std::min(4 * std::size_t{threads}, kMostAhead);
  const std::size_t maxInFlight = std::min(ahead * kPiece * 4, kMostInFlight);
  const std::size_t stretchSize = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(query.firstBytes() / (16 * std::uint64_t{threads}), 1, kLargestStretch));
  RowChunks chunks = query.firstRows();

  // kPiece bytes, of which the first `size` are written.
  struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  struct Stretch {
    std::string_view rows;
    std::shared_ptr<const char[]> bytes;  // the chunk that rows lies in, while it is needed
    std::deque<Piece> pieces;
    std::optional<RowFindings> found;  // with rowCheck, once done
    bool done = false;
  };
  struct Stopped {};  // unwinds a worker once the run has stopped
  std::mutex mutex;
  std::condition_variable changed;
  // The stretches from `first` on (those before are written): numbered
  // from the start of the table, output[i - first] is stretch i.
  std::deque<Stretch> output;
  std::size_t first = 0;
  std::size_t head = 0;  // the stretch being written
  std::size_t next = 0;  // the next stretch to take
  bool reading = false;  // a worker is reading the next chunk
  bool allRead = false;
  std::size_t inFlight = 0;
  bool stop = false;
  std::exception_ptr failure;
  std::vector<std::uint64_t> counts(query.stepCount() + 1, 0);
  // Pieces the writer is done with, for the workers to fill again: a run
  // writes thousands, and freeing each on another thread than the one that
  // allocated it makes the allocator give its pages back and fault them in
  // again. Never more than the pieces that were in flight at once.
  std::vector<Piece> spare;

  // The sink of one worker: a piece at a time, handed over when full.
  struct Pieces {
    std::size_t stretch = 0;
    Piece piece;
    std::mutex* mutex;
    std::condition_variable* changed;
    std::deque<Stretch>* output;
    const std::size_t* first;
    const std::size_t* head;
    std::size_t* inFlight;
    const bool* stop;
    std::size_t maxInFlight;
    std::vector<Piece>* spare;

    void append(std::string_view bytes) {
      if (bytes.size() < kPiece - piece.size) [[likely]] {
        copyBytes(piece.bytes.get() + piece.size, bytes.data(), bytes.size());
        piece.size += bytes.size();
        return;
      }
      // Fills the piece, hands it over, and goes on in the next: the
      // writer joins the pieces, so a row may be cut anywhere.
      for (;;) {
        const std::size_t n = std::min(bytes.size(), kPiece - piece.size);
        std::copy_n(bytes.begin(), n, piece.bytes.get() + piece.size);
        piece.size += n;
        bytes.remove_prefix(n);
        if (piece.size < kPiece) return;
        handOver(false);
      }
    }
    void handOver(bool last) {
      std::unique_lock lock(*mutex);
      *inFlight += piece.size;
      Stretch& s = (*output)[stretch - *first];
      if (piece.size > 0) {
        s.pieces.push_back(std::move(piece));
        if (spare->empty()) {
          piece = Piece{std::make_unique_for_overwrite<char[]>(kPiece), 0};
        } else {
          piece = std::move(spare->back());
          spare->pop_back();
        }
      }
      s.done = last;
      if (last) s.bytes.reset();
      changed->notify_all();
      changed->wait(lock, [&] {
        return *stop || last || *inFlight <= maxInFlight ||
               (stretch == *head && (*output)[stretch - *first].pieces.size() < kHeadPieces);
      });
      if (*stop) throw Stopped{};
    }
  };

  auto work = [&] {
    try {
      Pieces sink{0,       Piece{std::make_unique_for_overwrite<char[]>(kPiece), 0},
                  &mutex,  &changed,
                  &output, &first,
                  &head,   &inFlight,
                  &stop,   maxInFlight,
                  &spare};
      ResultRows<Pieces> writer(sink, kept, lineEnd);
      for (;;) {
        std::string_view rows;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] {
            return stop || (next < first + output.size() && next < head + ahead) ||
                   (next == first + output.size() && (allRead || (!reading && next < head + ahead)));
          });
          if (stop || (allRead && next == first + output.size())) return;
          if (next == first + output.size()) {
            // Read the next chunk, outside the lock, and offer its stretches.
            reading = true;
            lock.unlock();
            std::optional<RowChunk> chunk = chunks.next();
            std::vector<std::string_view> stretches;
            if (chunk) stretches = splitIntoStretches(chunk->text, stretchSize);
            lock.lock();
            reading = false;
            if (!chunk) allRead = true;
            for (const std::string_view stretch : stretches) {
              output.push_back(Stretch{stretch, chunk->bytes, {}, std::nullopt, false});
            }
            changed.notify_all();
            continue;
          }
          sink.stretch = next++;
          rows = output[sink.stretch - first].rows;
        }
        std::optional<RowFindings> found;
        if (rowCheck != nullptr) found.emplace(rowCheck->start(rows));
        const std::vector<std::uint64_t> c = query.runRows(writer, rows, found ? &*found : nullptr);
        if (found) {
          const std::scoped_lock lock(mutex);
          output[sink.stretch - first].found.emplace(std::move(*found));
        }
        sink.handOver(true);
        if (progress != nullptr) progress->stretchDone(rows.size(), c.back());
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
    // The workers make the first stretches' rows while the input is copied.
    writeHead(out, query, copy);
    std::unique_lock lock(mutex);
    while (!stop && !(allRead && head == first + output.size())) {
      if (head == first + output.size()) {
        changed.wait(lock);
        continue;
      }
      Stretch& s = output[head - first];
      if (!s.pieces.empty()) {
        Piece piece = std::move(s.pieces.front());
        s.pieces.pop_front();
        lock.unlock();
        out.append(std::string_view(piece.bytes.get(), piece.size));
        lock.lock();
        inFlight -= piece.size;
        piece.size = 0;
        spare.push_back(std::move(piece));
        changed.notify_all();
      } else if (s.done) {
        if (s.found) rowCheck->absorb(*s.found);
        ++head;
        // A written stretch is dropped; the workers only look from head on.
        while (first < head && first < next) {
          output.pop_front();
          ++first;
        }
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
