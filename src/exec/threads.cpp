/*
 * Joins threads and carries the first exception kept on them to the joining thread, which must
 * join before it rethrows.
 */
#include "exec/threads.hpp"

namespace natjoin {

void FirstFailure::keep(std::exception_ptr failure) {
  const std::scoped_lock lock(mutex_);
  if (first_) return;
  first_ = std::move(failure);
  failed_.store(true, std::memory_order_relaxed);
}

void FirstFailure::rethrowIfAny() {
  std::exception_ptr first;
  {
    const std::scoped_lock lock(mutex_);
    // Emptied under the lock, so a second call finds null; failed_ stays set.
    first = std::exchange(first_, nullptr);
  }
  if (first) std::rethrow_exception(first);
}

void Helpers::join() {
  for (std::jthread& thread : threads_) thread.join();
  threads_.clear();
}

void BackgroundThread::wait() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundThread::join() {
  wait();
  failure_.rethrowIfAny();
}

}  // namespace natjoin
