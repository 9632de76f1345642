#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace natjoin {

// A mapping of at least bytes (2 MiB or more), aligned to 2 MiB and in huge
// pages where the system offers them; throws std::bad_alloc when there is
// no memory. Released with unmapLargeBlock(p, bytes).
void* mapLargeBlock(std::size_t bytes);
void unmapLargeBlock(void* p, std::size_t bytes) noexcept;

// An allocator for the few large arrays of a run (cells of right operands,
// hash slots, held text): blocks of 2 MiB or more get their own mapping,
// aligned to 2 MiB and in huge pages where the system offers them, so that
// filling them costs a page fault per 2 MiB instead of per 4 KiB (where
// there are none, the mapping still spares the heap a block it could not
// give back). Smaller blocks come from the heap. Stateless: a block is
// released the way its size says it was obtained.
//
// An element made without a value is default-initialized: a plain number
// is left as it is, so that resizing a large array that several threads
// then fill does not first zero it, and fault all its pages in, on one.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  static constexpr std::size_t kMappedFrom = std::size_t{2} << 20;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT(google-explicit-constructor): rebinding

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) return std::allocator<T>().allocate(n);
    return static_cast<T*>(mapLargeBlock(bytes));
  }

  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) {
      std::allocator<T>().deallocate(p, n);
    } else {
      unmapLargeBlock(p, bytes);
    }
  }

  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

}  // namespace natjoin
