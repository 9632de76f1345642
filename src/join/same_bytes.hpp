#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace natjoin {

// Whether two values are the same bytes. Join keys are mostly a few bytes
// long, and a call to memcmp costs more than comparing them: up to 16
// bytes are compared in two reads each that overlap, as KeyHash reads
// them, never past either value's end.
inline bool sameBytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto same = [&]<typename Word>(std::size_t at) {
    Word x;
    Word y;
    std::memcpy(&x, p + at, sizeof x);
    std::memcpy(&y, q + at, sizeof y);
    return x == y;
  };
  if (n > 16) return std::memcmp(p, q, n) == 0;
  if (n >= 8) return same.operator()<std::uint64_t>(0) && same.operator()<std::uint64_t>(n - 8);
  if (n >= 4) return same.operator()<std::uint32_t>(0) && same.operator()<std::uint32_t>(n - 4);
  return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

}  // namespace natjoin
