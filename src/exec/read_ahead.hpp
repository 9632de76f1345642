#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "exec/threads.hpp"

namespace natjoin {

// The results of a source, made ahead of the one who takes them, on a
// thread of its own: up to `depth` wait to be taken, so that a source that
// is slow to make each one (the merge of a spilling step's runs) works
// while the results before are used. Next is callable as
// std::optional<T>(), and gives none at the end; take() gives its results
// in order, then none. What the source throws, take() rethrows in the
// place of the result it did not make. Where no thread can be started,
// take() calls the source itself.
template <typename T, typename Next>
class ReadAhead {
 public:
  ReadAhead(Next next, std::size_t depth) : next_(std::move(next)), depth_(depth) {
    started_ = thread_.start([this] { fill(); });
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() {
    {
      const std::scoped_lock lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.wait();
  }

  std::optional<T> take() {
    if (!started_) return next_();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
    if (ready_.empty()) {
      lock.unlock();
      // Rethrows what ended the source, once; then there is nothing more.
      thread_.join();
      return std::nullopt;
    }
    T taken = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return taken;
  }

 private:
  void fill() {
    try {
      for (;;) {
        {
          std::unique_lock lock(mutex_);
          changed_.wait(lock, [&] { return stop_ || ready_.size() < depth_; });
          if (stop_) break;
        }
        std::optional<T> made = next_();
        const std::scoped_lock lock(mutex_);
        if (!made) break;
        ready_.push_back(std::move(*made));
        changed_.notify_all();
      }
    } catch (...) {
      end();
      throw;
    }
    end();
  }
  void end() {
    {
      const std::scoped_lock lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  Next next_;
  std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> ready_;
  bool stop_ = false;   // the owner is done with it
  bool ended_ = false;  // the source gave its last or threw
  bool started_ = false;
  // Last: joined before the members its thread uses are destroyed.
  BackgroundThread thread_;
};

}  // namespace natjoin
