#include "io/freed_memory.hpp"

// Any header of the C library says whether it is glibc.
#include <cstdlib>

#if defined(__GLIBC__) && !defined(NATJOIN_PORTABLE)
#include <malloc.h>
#endif

namespace natjoin {

void reuseFreedMemory() {
#if defined(__GLIBC__) && !defined(NATJOIN_PORTABLE)
  // Blocks below 32 MiB come from the heap (a chunk's share of right rows
  // takes up to 16 MiB), and the heap is given back only past 128 MiB
  // free at its top.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace natjoin
