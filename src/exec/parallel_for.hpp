#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace natjoin {

// Calls work(i) for every i in [0, count), on up to `threads` threads
// (this one among them), each taking the next i as it is free. Returns
// once every call has; the first exception thrown is rethrown here, and
// the calls not yet started are then skipped.
template <typename Work>
void parallelFor(std::size_t count, unsigned threads, Work&& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex mutex;
  auto run = [&] {
    for (std::size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        const std::scoped_lock lock(mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    // A helper that cannot be started is done without: this thread works
    // through whatever is left.
    try {
      for (unsigned t = 1; t < threads && t < count; ++t) helpers.emplace_back(run);
    } catch (const std::system_error&) {
    }
    run();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace natjoin
