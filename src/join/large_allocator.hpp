#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace natjoin {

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
    // A huge page must start at a multiple of its size: map that much more
    // and give back what lies before the first multiple and after the block.
    const std::size_t length = roundedToPages(bytes);
    void* mapped =
        ::mmap(nullptr, length + kMappedFrom, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kMappedFrom - 1) & ~(std::uintptr_t{kMappedFrom} - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    ::munmap(reinterpret_cast<void*>(aligned + length), kMappedFrom - (aligned - start));
    void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE) && !defined(NATJOIN_PORTABLE)
    ::madvise(p, length, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kMappedFrom) {
      std::allocator<T>().deallocate(p, n);
    } else {
      ::munmap(p, roundedToPages(bytes));
    }
  }

  static std::size_t roundedToPages(std::size_t bytes) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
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
