#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace natjoin {

// The hash of join keys: short values (most keys are a few bytes) are read
// eight bytes at a time and mixed with multiplications. The seed is drawn
// afresh for every run, so no input can be crafted to pile its keys onto
// one slot of the index; the row order of a result does not depend on it.
class KeyHash {
 public:
  KeyHash() : h_(seed()) {}

  void add(std::string_view value) {
    const char* p = value.data();
    std::size_t n = value.size();
    h_ = mix(h_ ^ (n * 0x9E3779B97F4A7C15ULL));
    while (n >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      h_ = mix(h_ ^ word);
      p += 8;
      n -= 8;
    }
    // The last 1 to 7 bytes, without a loop: two 4-byte reads that overlap,
    // or the first, middle and last byte. Either takes every byte, so
    // values of one length that differ give different words.
    if (n >= 4) {
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      h_ = mix(h_ ^ (std::uint64_t{high} << 32 | low));
    } else if (n > 0) {
      const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
      h_ = mix(h_ ^ (byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16));
    }
  }

  std::uint64_t value() const { return h_; }

 private:
  static std::uint64_t mix(std::uint64_t x) {
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 29;
    return x;
  }
  static std::uint64_t seed();

  std::uint64_t h_;
};

}  // namespace natjoin
