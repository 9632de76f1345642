#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace natjoin {

// An allocator for the few large arrays of a run (cells of right operands,
// hash slots): blocks of 4 MiB or more get their own mapping, in huge pages
// where the system offers them, so that filling them costs a page fault per
// 2 MiB instead of per 4 KiB (where there are none, the mapping still
// spares the heap a block it could not give back). Smaller blocks come from the heap. Stateless:
// a block is released the way its size says it was obtained.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  static constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT(google-explicit-constructor): rebinding

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) return std::allocator<T>().allocate(n);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE) && !defined(NATJOIN_PORTABLE)
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) {
      std::allocator<T>().deallocate(p, n);
    } else {
      ::munmap(p, bytes);
    }
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

}  // namespace natjoin
