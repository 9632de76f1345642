#pragma once

#include <atomic>
#include <cstdint>

namespace natjoin {

// How far a run has got, updated by the writers as each stretch of the
// first table's rows is done and read by whoever shows it, on any thread.
struct Progress {
  std::uint64_t firstBytes = 0;  // the first table's rows, in bytes
  std::atomic<std::uint64_t> firstBytesDone{0};
  std::atomic<std::uint64_t> rowsWritten{0};

  void stretchDone(std::uint64_t bytes, std::uint64_t rows) {
    firstBytesDone.fetch_add(bytes, std::memory_order_relaxed);
    rowsWritten.fetch_add(rows, std::memory_order_relaxed);
  }
};

}  // namespace natjoin
