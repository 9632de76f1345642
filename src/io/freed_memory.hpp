#pragma once

namespace natjoin {

// Has the C library's allocator keep the memory that a run frees, for the
// buffers it allocates next, instead of mapping fresh pages for each large
// one and unmapping them as it is freed: a spilling run allocates a buffer
// of up to a few MiB for every chunk it merges, parts or joins, and each
// fresh page costs a fault. (glibc decides this by itself from the sizes
// it sees freed, which made the speed of a run hang on what happened to be
// freed first.) Freed memory stays with the process only up to a bound;
// the peak of what is held at once does not change. Call once, at the
// start, before any thread. Does nothing where the allocator is not
// glibc's.
void reuseFreedMemory();

}  // namespace natjoin
