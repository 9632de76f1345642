// A source read ahead on a thread of its own: its results come in order
// and never more than the depth ahead of the taker, what it throws comes
// back in the place of the result it did not make, and an owner that stops
// taking is not held up by it.
#include "exec/read_ahead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

namespace natjoin {
namespace {

// Counts to `last`, and throws instead of making `failAt` (0: never).
struct Counting {
  int last = 0;
  int failAt = 0;
  std::atomic<int>* made = nullptr;
  std::optional<int> operator()() {
    const int n = *made + 1;
    if (n == failAt) throw std::runtime_error("source failed at " + std::to_string(n));
    if (n > last) return std::nullopt;
    *made = n;
    return n;
  }
};

TEST(ReadAhead, GivesTheSourceInOrderAtMostItsDepthAhead) {
  for (const std::size_t depth : {1U, 3U}) {
    std::atomic<int> made{0};
    ReadAhead<int, Counting> ahead(Counting{500, 0, &made}, depth);
    for (int taken = 1; taken <= 500; ++taken) {
      EXPECT_EQ(ahead.take(), std::optional<int>(taken));
      // What waits, and the one being made.
      EXPECT_LE(made.load(), taken + static_cast<int>(depth) + 1) << depth;
    }
    EXPECT_EQ(ahead.take(), std::nullopt);
    EXPECT_EQ(ahead.take(), std::nullopt);
  }
}

TEST(ReadAhead, AFailureTakesThePlaceOfItsResult) {
  std::atomic<int> made{0};
  ReadAhead<int, Counting> ahead(Counting{100, 5, &made}, 2);
  for (int taken = 1; taken <= 4; ++taken) EXPECT_EQ(ahead.take(), std::optional<int>(taken));
  EXPECT_THROW(
      {
        try {
          ahead.take();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "source failed at 5");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(ahead.take(), std::nullopt);
}

TEST(ReadAhead, AnOwnerDoneEarlyStopsTheSource) {
  std::atomic<int> made{0};
  {
    ReadAhead<int, Counting> ahead(Counting{1 << 30, 0, &made}, 2);
    EXPECT_EQ(ahead.take(), std::optional<int>(1));
  }
  EXPECT_LE(made.load(), 4);
}

}  // namespace
}  // namespace natjoin
