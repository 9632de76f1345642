#include "format/split.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace natjoin {

void splitAtCommas(std::string_view text, std::vector<std::string_view>& pieces) {
  splitFirstPieces(text, std::numeric_limits<std::size_t>::max(), pieces);
}

namespace {

// splitRow(), made apart for keep == width, where every piece is kept: the
// rows of a right operand, split whole, pay no test a piece.
template <bool kKeepsAll>
RowExtent split(std::string_view text, std::size_t width, std::size_t keep,
                std::vector<std::string_view>& pieces) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t taken = 0;
  std::size_t start = 0;  // where the piece being looked at begins
  if (width == 0) return {};
  // Ends the piece at the comma at `comma`; false once `width` are taken.
  auto cut = [&](std::size_t comma) {
    if (kKeepsAll || taken < keep) pieces.emplace_back(p + start, comma - start);
    start = comma + 1;
    return ++taken < width;
  };
  // Cuts at every comma flagged in `found`, bit k for the byte at at + k.
  auto cutAll = [&](std::size_t at, auto found) {
    for (; found != 0; found &= found - 1) {
      if (!cut(at + static_cast<std::size_t>(std::countr_zero(found)))) return false;
    }
    return true;
  };
  // The extent once `width` pieces are taken, or the text is used up.
  auto extent = [&] { return RowExtent{taken, taken == 0 ? 0 : start - 1}; };
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time, every comma among them in turn, and the last
  // bytes in one more look that overlaps the one before: values are a few
  // bytes each, so a search per value would cost more than the values.
  if (n >= 16) {
    const __m128i commas = _mm_set1_epi8(',');
    auto commasAt = [&](std::size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, commas)));
    };
    for (; i + 16 <= n; i += 16) {
      if (!cutAll(i, commasAt(i))) return extent();
    }
    if (i < n && !cutAll(i, commasAt(n - 16) >> (16 - (n - i)))) return extent();
    i = n;
  }
#endif
  // Eight bytes at a time in a register, the same way.
  if (std::endian::native == std::endian::little && n - i >= 8) {
    auto commasAt = [&](std::size_t at) {
      std::uint64_t word;
      std::memcpy(&word, p + at, 8);
      // Exactly the zero bytes of x get their high bit set: no borrow
      // crosses between bytes.
      constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7fULL;
      const std::uint64_t x = word ^ (0x0101010101010101ULL * ',');
      const std::uint64_t zeros = ~(((x & kLows) + kLows) | x | kLows);
      // One bit per byte, as the search above gives them.
      return (zeros * 0x0002040810204081ULL) >> 56;
    };
    for (; i + 8 <= n; i += 8) {
      if (!cutAll(i, commasAt(i))) return extent();
    }
    if (i < n && !cutAll(i, commasAt(n - 8) >> (8 - (n - i)))) return extent();
    i = n;
  }
  for (; i < n; ++i) {
    if (p[i] == ',' && !cut(i)) return extent();
  }
  // What follows the last comma is a piece unless it is empty: a trailing
  // comma adds none.
  if (start < n) {
    if (kKeepsAll || taken < keep) pieces.emplace_back(p + start, n - start);
    ++taken;
    start = n + 1;
  }
  return extent();
}

}  // namespace

std::size_t splitFirstPieces(std::string_view text, std::size_t limit,
                             std::vector<std::string_view>& pieces) {
  return split<true>(text, limit, limit, pieces).values;
}

RowExtent splitRow(std::string_view text, std::size_t width, std::size_t keep,
                   std::vector<std::string_view>& pieces) {
  return keep == width ? split<true>(text, width, keep, pieces) : split<false>(text, width, keep, pieces);
}

}  // namespace natjoin
