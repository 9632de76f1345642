#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>

#include "exec/threads.hpp"

namespace natjoin {

// Calls work(i) for every i in [0, count), on up to `threads` threads
// (this one among them), each taking the next i as it is free. Returns
// once every call has; the first exception thrown is rethrown here, and
// the calls not yet started are then skipped.
template <typename Work>
void parallelFor(std::size_t count, unsigned threads, Work&& work) {
  std::atomic<std::size_t> next{0};
  FirstFailure failure;
  auto run = [&] {
    for (std::size_t i; !failure.failed() && (i = next.fetch_add(1)) < count;) {
      try {
        work(i);
      } catch (...) {
        failure.keep(std::current_exception());
      }
    }
  };
  Helpers helpers;
  // A helper that cannot be started is done without: this thread works
  // through whatever is left.
  const std::size_t most = std::min<std::size_t>(threads, count);
  helpers.start(most == 0 ? 0 : most - 1, run);
  run();
  helpers.join();
  failure.rethrowIfAny();
}

}  // namespace natjoin
