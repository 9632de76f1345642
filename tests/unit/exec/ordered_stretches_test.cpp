// The executor that every pass over the first table's rows runs on, by
// itself: the drain sees every stretch's bytes and outcome in order at any
// thread count, output waiting for a slow drain stays within a bound that
// does not grow with the threads, and a failure anywhere stops the run.
#include "exec/ordered_stretches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace natjoin {
namespace {

// Lines "0\n" to "N-1\n", handed out in chunks of about chunkSize bytes.
class Lines {
 public:
  Lines(int count, std::size_t chunkSize) {
    std::string chunk;
    for (int i = 0; i < count; ++i) {
      chunk += std::to_string(i) + "\n";
      if (chunk.size() >= chunkSize || i + 1 == count) chunks_.push_back(std::exchange(chunk, {}));
    }
  }
  std::optional<RowChunk> next() {
    if (next_ == chunks_.size()) return std::nullopt;
    RowChunk chunk;
    chunk.text = chunks_[next_++];
    return chunk;
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

// A drain that keeps what it gets, and may be slow or fail.
struct Kept {
  std::string bytes;
  std::vector<int> outcomes;
  std::size_t rowBytes = 0;
  std::atomic<std::uint64_t> drained{0};
  std::chrono::microseconds pause{0};
  int failAt = -1;  // the outcome whose arrival throws

  void append(std::string_view b) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    bytes += b;
    drained += b.size();
  }
  void stretchDone(std::size_t size, int outcome) {
    if (outcome == failAt) throw std::runtime_error("drain failed");
    rowBytes += size;
    outcomes.push_back(outcome);
  }
};

// Each line n becomes n % 7 copies of "n," and a line end; every 500th
// line also a run of 300 KiB, longer than a piece. The outcome of a
// stretch is its first line's number.
template <typename Sink>
int expand(Sink& sink, std::string_view rows) {
  int first = -1;
  while (!rows.empty()) {
    const std::size_t end = rows.find('\n');
    const int n = std::stoi(std::string(rows.substr(0, end)));
    if (first < 0) first = n;
    for (int k = 0; k < n % 7; ++k) sink.append(std::to_string(n) + ",");
    if (n % 500 == 0) sink.append(std::string(300 << 10, 'x'));
    sink.append("\n");
    rows.remove_prefix(end + 1);
  }
  return first;
}

TEST(OrderedStretches, TheDrainGetsEverythingInOrderAtEveryThreadCount) {
  constexpr int kLines = 3000;
  Kept expected;
  {
    Lines lines(kLines, 1000);
    runInOrder([&] { return lines.next(); }, 1 << 20, 1,
               [](auto& sink) { return [&sink](std::string_view rows) { return expand(sink, rows); }; },
               expected, [] {});
  }
  ASSERT_GT(expected.bytes.size(), std::size_t{1} << 20);
  for (const unsigned threads : {1U, 2U, 3U, 8U, 33U}) {
    for (const std::size_t stretch : {std::size_t{1}, std::size_t{50}, std::size_t{4096}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stretches of " + std::to_string(stretch));
      Lines lines(kLines, 1000);
      Kept got;
      bool headFirst = false;
      runInOrder([&] { return lines.next(); }, stretch, threads,
                 [](auto& sink) { return [&sink](std::string_view rows) { return expand(sink, rows); }; },
                 got, [&] { headFirst = got.bytes.empty() && got.outcomes.empty(); });
      EXPECT_TRUE(headFirst) << "beforeDrain runs before anything is drained";
      EXPECT_TRUE(got.bytes == expected.bytes);
      EXPECT_EQ(got.rowBytes, expected.rowBytes);
      ASSERT_FALSE(got.outcomes.empty());
      EXPECT_TRUE(std::is_sorted(got.outcomes.begin(), got.outcomes.end()));
      EXPECT_EQ(got.outcomes.front(), 0);
    }
  }
}

// Workers that make 48 MiB while the drain takes a piece a millisecond:
// what they have made and the drain has not taken stays within the bound
// of in-flight output, which grows with the threads only by the piece each
// one fills.
TEST(OrderedStretches, OutputWaitingForASlowDrainStaysBounded) {
  for (const unsigned threads : {2U, 8U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Lines lines(192, 1 << 20);
    Kept drain;
    drain.pause = std::chrono::microseconds(1000);
    std::atomic<std::uint64_t> made{0};
    std::atomic<std::uint64_t> mostAhead{0};
    const std::string block(64 << 10, 'y');
    runInOrder([&] { return lines.next(); }, 1, threads,
               [&](auto& sink) {
                 return [&, &sink = sink](std::string_view) {
                   for (int i = 0; i < 4; ++i) {  // 256 KiB a stretch
                     sink.append(block);
                     const std::uint64_t ahead = (made += block.size()) - drain.drained.load();
                     for (std::uint64_t seen = mostAhead.load();
                          ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead);) {
                     }
                   }
                   return 0;
                 };
               },
               drain, [] {});
    EXPECT_EQ(drain.bytes.size(), std::size_t{192} * (256 << 10));
    // In flight, plus the head stretch's own pieces, plus for each worker
    // the piece it fills and the one it handed over past the bound, plus
    // the one the drain holds.
    const std::uint64_t bound =
        memory_plan::kMostInFlight + (ordered::kHeadPieces + 2 * threads + 1) * memory_plan::kPiece;
    EXPECT_LE(mostAhead.load(), bound);
  }
}

// A worker that throws ends the run as one thread would: the drain gets
// every stretch before the first that failed in the order of the rows,
// and that failure is the one rethrown, whichever failed first in time. A
// drain that throws ends it at once. Either way the workers stop taking
// stretches soon after.
TEST(OrderedStretches, AFailureAnywhereStopsEveryWorker) {
  constexpr int kLines = 20000;
  for (const unsigned threads : {1U, 2U, 8U}) {
    for (const bool inDrain : {false, true}) {
      for (const int failing : {0, 777, 19999}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, failing at line " + std::to_string(failing) +
                     (inDrain ? " in the drain" : " in a worker"));
        Lines lines(kLines, 100);
        Kept drain;
        if (inDrain) drain.failAt = failing;
        std::atomic<int> takenAfter{0};
        std::atomic<bool> failed{false};
        const auto work = [&](auto& sink) {
          return [&, &sink = sink](std::string_view rows) {
            if (failed) ++takenAfter;
            const int first = std::stoi(std::string(rows.substr(0, rows.find('\n'))));
            sink.append(rows);
            // Every stretch from `failing` on fails in a worker.
            if (!inDrain && first >= failing) {
              failed = true;
              throw std::runtime_error("worker failed at " + std::to_string(first));
            }
            if (inDrain && first == failing) failed = true;
            return first;
          };
        };
        try {
          runInOrder([&] { return lines.next(); }, 1, threads, work, drain, [] {});
          ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()),
                    inDrain ? "drain failed" : "worker failed at " + std::to_string(failing));
        }
        if (!inDrain) {
          // One line a stretch: lines 0 to failing - 1, and what the failed
          // one wrote before it threw.
          ASSERT_EQ(drain.outcomes.size(), static_cast<std::size_t>(failing));
          std::string before;
          for (int i = 0; i <= failing; ++i) before += std::to_string(i) + "\n";
          EXPECT_TRUE(drain.bytes == before);
        }
        EXPECT_LT(drain.outcomes.empty() ? -1 : drain.outcomes.back(), failing);
        EXPECT_LE(takenAfter.load(), static_cast<int>(ordered::kMostAhead + threads));
      }
    }
  }
}

// Input that cannot be read is a failure in its place among the stretches:
// what came before it is drained first.
TEST(OrderedStretches, AChunkThatCannotBeReadFailsInItsPlace) {
  for (const unsigned threads : {1U, 2U, 8U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Lines lines(5000, 100);
    int read = 0;
    Kept drain;
    try {
      runInOrder(
          [&]() -> std::optional<RowChunk> {
            if (++read == 20) throw std::runtime_error("unreadable");
            return lines.next();
          },
          1, threads,
          [](auto& sink) { return [&sink](std::string_view rows) { return expand(sink, rows); }; }, drain,
          [] {});
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unreadable");
    }
    // The 19 chunks read: every line before the first of the 20th.
    ASSERT_FALSE(drain.outcomes.empty());
    Lines all(5000, 100);
    int linesRead = 0;
    for (int c = 0; c < 19; ++c) {
      const std::string_view text = all.next()->text;
      linesRead += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    EXPECT_EQ(drain.outcomes.back(), linesRead - 1);
  }
}

}  // namespace
}  // namespace natjoin
