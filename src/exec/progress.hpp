#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

namespace natjoin {

// How far a run has got, updated by the writers as each stretch of the
// first table's rows is done and read by whoever shows it, on any thread.
// Before it writes, a run that spills says which phase it is in.
struct Progress {
  std::uint64_t firstBytes = 0;  // the first table's rows, in bytes
  std::atomic<std::uint64_t> firstBytesDone{0};
  std::atomic<std::uint64_t> rowsWritten{0};

  void stretchDone(std::uint64_t bytes, std::uint64_t rows) {
    firstBytesDone.fetch_add(bytes, std::memory_order_relaxed);
    rowsWritten.fetch_add(rows, std::memory_order_relaxed);
  }

  // What the run does, such as "partitioning 'T'"; empty while it writes
  // its output.
  void setPhase(std::string text) {
    const std::scoped_lock lock(mutex_);
    phase_ = std::move(text);
  }
  // Takes the lock that guards it: not const, since reading it changes
  // the lock.
  std::string phase() {
    const std::scoped_lock lock(mutex_);
    return phase_;
  }

 private:
  std::mutex mutex_;
  std::string phase_;
};

}  // namespace natjoin
