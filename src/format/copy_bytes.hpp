#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace natjoin {

// The n bytes of a run of sizeof(Word) to 2 * sizeof(Word) bytes, as two
// loads of a Word and two stores that may overlap each other.
template <typename Word>
inline void copyHeadAndTail(char* to, const char* from, std::size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies n bytes between buffers that do not overlap. A result row is
// written as a few runs of a few bytes each, and a call to memcpy per run
// costs more than the copy: runs of up to 16 bytes are copied inline.
inline void copyBytes(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    copyHeadAndTail<std::uint64_t>(to, from, n);
  } else if (n >= 4) {
    copyHeadAndTail<std::uint32_t>(to, from, n);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace natjoin
