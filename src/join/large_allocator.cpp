#include "join/large_allocator.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace natjoin {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t roundedToPages(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* mapLargeBlock(std::size_t bytes) {
  // A huge page must start at a multiple of its size: map that much more
  // and give back what lies before the first multiple and after the block.
  const std::size_t length = roundedToPages(bytes);
  void* mapped =
      ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  ::munmap(reinterpret_cast<void*>(aligned + length), kHugePage - (aligned - start));
  void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE) && !defined(NATJOIN_PORTABLE)
  ::madvise(p, length, MADV_HUGEPAGE);
#endif
  return p;
}

void unmapLargeBlock(void* p, std::size_t bytes) noexcept { ::munmap(p, roundedToPages(bytes)); }

}  // namespace natjoin
