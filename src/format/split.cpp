#include "format/split.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace natjoin {

void splitAtCommas(std::string_view text, std::vector<std::string_view>& pieces) {
  splitFirstPieces(text, std::numeric_limits<std::size_t>::max(), pieces);
}

namespace {

// Position of the first "," in text, or npos. Values are mostly a few bytes
// long, so this looks at eight bytes at a time in a register instead of
// calling memchr once per value.
std::size_t findComma(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  constexpr std::uint64_t kCommas = kOnes * ',';
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; std::endian::native == std::endian::little && i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    const std::uint64_t x = word ^ kCommas;
    // The lowest byte of x that is zero sets the lowest flagged bit; bytes
    // above it may be flagged wrongly, which the lowest bit ignores.
    const std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
    if (zeros != 0) return i + static_cast<std::size_t>(std::countr_zero(zeros) / 8);
  }
  for (; i < n; ++i) {
    if (p[i] == ',') return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t splitFirstPieces(std::string_view text, std::size_t limit,
                             std::vector<std::string_view>& pieces) {
  std::size_t taken = 0;
  while (!text.empty() && taken < limit) {
    const std::size_t comma = findComma(text);
    ++taken;
    if (comma == std::string_view::npos) {
      pieces.push_back(text);
      break;
    }
    pieces.push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  return taken;
}

}  // namespace natjoin
