#include "store/key_filter.hpp"

#include <algorithm>
#include <bit>

#include "format/line_reader.hpp"
#include "format/split.hpp"
#include "join/key_hash.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

namespace {

// Bits of the filter per row of the left side, at least: with kProbes of
// them set in one word for each key, 16 keep about one key in 200 that
// the left side does not hold.
constexpr std::size_t kBitsPerKey = 16;

}  // namespace

KeyFilter::KeyFilter(RowChunks left, std::size_t rowCount, std::span<const std::uint32_t> leftColumns,
                     std::vector<std::uint32_t> rightColumns)
    : rightColumns_(std::move(rightColumns)) {
  // Sized for every row holding a key of its own; repeated keys only make
  // the filter sharper.
  const std::size_t wanted = std::max<std::size_t>(rowCount, 1) * kBitsPerKey / 64 + 1;
  static_assert(std::has_single_bit(memory_plan::kKeyFilterBytes / sizeof(std::uint64_t)));
  words_.assign(std::min(std::bit_ceil(wanted), memory_plan::kKeyFilterBytes / sizeof(std::uint64_t)), 0);
  const std::size_t width = *std::max_element(leftColumns.begin(), leftColumns.end()) + std::size_t{1};
  std::vector<std::string_view> values;
  while (const auto chunk = left.next()) {
    LineReader lines(chunk->text);
    while (const auto line = lines.next()) {
      values.clear();
      if (splitFirstPieces(*line, width, values) < width) continue;
      KeyHash hash;
      for (const std::uint32_t c : leftColumns) hash.add(values[c]);
      words_[wordOf(hash.value())] |= bitsOf(hash.value());
    }
  }
}

bool KeyFilter::keeps(std::span<const std::string_view> rightRow) const {
  KeyHash hash;
  for (const std::uint32_t c : rightColumns_) hash.add(rightRow[c]);
  const std::uint64_t bits = bitsOf(hash.value());
  return (words_[wordOf(hash.value())] & bits) == bits;
}

std::uint64_t KeyFilter::bitsOf(std::uint64_t hash) {
  // Six bits each from the top of the hash; the word comes from the low
  // bits, and the two never share a bit.
  static_assert(std::bit_width(memory_plan::kKeyFilterBytes / sizeof(std::uint64_t)) + 6 * kProbes <= 64);
  std::uint64_t bits = 0;
  for (int i = 0; i < kProbes; ++i) bits |= std::uint64_t{1} << (hash >> (58 - 6 * i) & 63);
  return bits;
}

}  // namespace natjoin
