#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// How natjoin starts its threads, does without those it cannot start, and
// carries what they throw back to the thread that joins them. Every thread
// natjoin starts is started here.

namespace natjoin {

// Starts a thread that runs its own copy of body (called with no
// arguments); or, when the system has no room for another thread (the
// std::system_error that starting one throws), starts none and says so.
// The caller then does the work itself or goes without: no run fails for
// want of a thread.
template <typename Body>
std::optional<std::jthread> startThread(const Body& body) {
  try {
    return std::optional<std::jthread>(std::in_place, body);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

// The first exception thrown on any of the threads of one job, kept for
// the thread that joins them, which rethrows it there.
class FirstFailure {
 public:
  // Keeps failure, unless one is kept already. On any thread.
  void keep(std::exception_ptr failure);
  // Whether a failure was kept: read without ordering, as a hint for the
  // threads to stop taking work. rethrowIfAny() after the joins is exact.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Rethrows the failure kept, if any, and forgets it (a second call
  // returns). Called once every thread that may keep one is joined.
  void rethrowIfAny();

 private:
  std::mutex mutex_;
  std::exception_ptr first_;
  std::atomic<bool> failed_{false};
};

// Helper threads beside the caller's. A helper that cannot be started is
// done without, and so is every one after it; so the work must be taken
// by whichever thread is free, never dealt out to each, and the caller's
// thread does what the helpers that started leave: all of it when none
// did. Joined by join() or when destroyed; whatever stops them must come
// first.
class Helpers {
 public:
  Helpers() = default;
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  ~Helpers() = default;

  // Starts up to count helpers, each running its own copy of body, and
  // returns how many started. A body should keep what it throws (in a
  // FirstFailure): one that escapes a thread ends the process.
  template <typename Body>
  std::size_t start(std::size_t count, const Body& body) {
    // Room for them all first: a helper started and then not kept would be
    // joined at once, before anything could stop it.
    threads_.reserve(threads_.size() + count);
    std::size_t started = 0;
    for (; started < count; ++started) {
      std::optional<std::jthread> thread = startThread(body);
      if (!thread) break;
      threads_.push_back(std::move(*thread));
    }
    return started;
  }

  std::size_t size() const { return threads_.size(); }

  // Waits for every helper to end.
  void join();

 private:
  std::vector<std::jthread> threads_;
};

// One job on a thread of its own, beside the owner's work, which the owner
// joins: started as every thread is (startThread), so that the owner learns
// when it could not be, and then runs the job here instead (runHere) or
// goes without. What the job throws, on its thread or here, is kept for
// join(), which rethrows it.
class BackgroundThread {
 public:
  BackgroundThread() = default;
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;
  // Waits for the job; what it threw, unless join() took it, is dropped.
  ~BackgroundThread() = default;

  // Runs a copy of job on a thread of its own; or returns false, having
  // run nothing, when no thread can be started. At most one job a thread.
  template <typename Job>
  [[nodiscard]] bool start(const Job& job) {
    std::optional<std::jthread> thread = startThread([this, job] { runHere(job); });
    if (!thread) return false;
    thread_ = std::move(*thread);
    return true;
  }

  // Runs job on this thread, in place of one that could not be started,
  // and keeps what it throws for join() as its own thread would.
  template <typename Job>
  void runHere(const Job& job) {
    try {
      job();
    } catch (...) {
      failure_.keep(std::current_exception());
    }
  }

  // Whether a thread was started and is not yet joined.
  bool joinable() const { return thread_.joinable(); }

  // Waits for the job to end, leaving what it threw for join().
  void wait();
  // Waits for the job to end, then rethrows what it threw; once: a later
  // join() only returns.
  void join();

 private:
  FirstFailure failure_;
  // Last: destroyed, and so joined, before the failure its job may keep.
  std::jthread thread_;
};

}  // namespace natjoin
