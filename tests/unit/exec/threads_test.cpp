// How natjoin starts its threads: the first failure of any of them comes
// back to the thread that joins them, helpers that cannot be started leave
// their work to the threads that run, and a background job's failure is
// rethrown where it is joined.
#include "exec/threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace natjoin {
namespace {

// Every thread of a job fails, each once the one before it has: the
// joiner gets the first failure, whichever thread it was on, and only once.
TEST(ThreadPolicy, TheFirstFailureComesBackToTheJoiner) {
  for (const std::size_t helpers : {0U, 1U, 7U}) {
    SCOPED_TRACE(std::to_string(helpers) + " helpers");
    FirstFailure failure;
    std::atomic<int> tickets{0};
    std::atomic<int> kept{0};
    const auto body = [&] {
      const int mine = tickets++;
      for (int seen; (seen = kept.load()) != mine;) kept.wait(seen);
      try {
        throw std::runtime_error("failure " + std::to_string(mine));
      } catch (...) {
        failure.keep(std::current_exception());
      }
      ++kept;
      kept.notify_all();
    };
    Helpers threads;
    threads.start(helpers, body);
    body();
    threads.join();
    EXPECT_TRUE(failure.failed());
    try {
      failure.rethrowIfAny();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "failure 0");
    }
    EXPECT_NO_THROW(failure.rethrowIfAny());
  }
}

// Items taken one at a time by whichever thread is free, as the
// parallel-for and the ordered executor take theirs. Starting a thread
// copies its body there: once `room` copies are made, a copy fails as the
// start of a thread does when the system has no room for another.
class TakeItems {
 public:
  TakeItems(std::vector<std::atomic<int>>& done, std::atomic<std::size_t>& next, std::atomic<int>& room)
      : done_(done), next_(next), room_(room) {}
  TakeItems(const TakeItems& other) : done_(other.done_), next_(other.next_), room_(other.room_) {
    if (room_-- <= 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  TakeItems(TakeItems&&) noexcept = default;
  TakeItems& operator=(const TakeItems&) = delete;

  void operator()() const {
    for (std::size_t i; (i = next_++) < done_.size();) ++done_[i];
  }

 private:
  std::vector<std::atomic<int>>& done_;
  std::atomic<std::size_t>& next_;
  std::atomic<int>& room_;
};

// However many helpers start, down to none, every item is done exactly
// once: the caller's thread takes what the missing ones would have.
TEST(ThreadPolicy, WorkIsAllDoneWhateverHelpersStart) {
  struct Case {
    std::size_t helpers;
    int room;  // thread starts that can succeed
  };
  for (const Case c : {Case{0, INT_MAX}, Case{3, INT_MAX}, Case{3, 0}, Case{8, 0}, Case{8, 2}}) {
    SCOPED_TRACE(std::to_string(c.helpers) + " helpers, room for " + std::to_string(c.room));
    std::vector<std::atomic<int>> done(5000);
    std::atomic<std::size_t> next{0};
    std::atomic<int> room{c.room};
    const TakeItems body(done, next, room);
    Helpers threads;
    const std::size_t started = threads.start(c.helpers, body);
    EXPECT_EQ(started, threads.size());
    if (c.room == INT_MAX) {
      EXPECT_EQ(started, c.helpers);
    }
    EXPECT_LE(started, static_cast<std::size_t>(c.room));
    body();
    threads.join();
    EXPECT_EQ(std::count_if(done.begin(), done.end(), [](const std::atomic<int>& d) { return d != 1; }), 0);
  }
}

// A background job's failure is rethrown where it is joined, once, whether
// the job ran on its own thread or here in place of one; join() waits for
// the job. An owner torn down without join() drops the failure.
TEST(ThreadPolicy, ABackgroundJobsFailureIsRethrownOnJoin) {
  for (const bool onItsThread : {true, false}) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::string(onItsThread ? "on its thread" : "here") + (fails ? ", failing" : ""));
      BackgroundThread thread;
      bool ended = false;
      const auto job = [&] {
        ended = true;
        if (fails) throw std::runtime_error("job failed");
      };
      if (onItsThread) {
        ASSERT_TRUE(thread.start(job));
      } else {
        thread.runHere(job);
      }
      EXPECT_EQ(thread.joinable(), onItsThread);
      try {
        thread.join();
        EXPECT_FALSE(fails) << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_TRUE(fails);
        EXPECT_STREQ(e.what(), "job failed");
      }
      EXPECT_TRUE(ended);
      EXPECT_FALSE(thread.joinable());
      EXPECT_NO_THROW(thread.join());
    }
  }
  BackgroundThread dropped;
  ASSERT_TRUE(dropped.start([] { throw std::runtime_error("dropped"); }));
  dropped.wait();
}

}  // namespace
}  // namespace natjoin
