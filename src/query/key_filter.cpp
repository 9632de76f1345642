/*
 * Reads the left rows once into a set of encoded keys, in which each right row's key is then
 * looked up; the two column lists must pair up position by position.
 */
#include "key_filter.hpp"

#include <algorithm>

#include "line_reader.hpp"
#include "split.hpp"

namespace natjoin {

KeyFilter::KeyFilter(RowChunks left, std::size_t rowCount, std::span<const std::uint32_t> leftColumns,
                     std::vector<std::uint32_t> rightColumns)
    : rightColumns_(std::move(rightColumns)) {
  // Only the values up to the last key column are needed: columns 0 and 3 give a width of 4.
  const std::size_t width = *std::max_element(leftColumns.begin(), leftColumns.end()) + std::size_t{1};
  keys_.reserve(rowCount);
  std::vector<std::string_view> values;
  while (const auto chunk = left.next()) {
    LineReader lines(chunk->text);
    while (const auto line = lines.next()) {
      values.clear();
      if (splitFirstPieces(*line, width, values) < width) continue;
      std::string key;
      for (const std::uint32_t c : leftColumns) encode(key, values[c]);
      keys_.insert(std::move(key));
    }
  }
}

bool KeyFilter::keeps(std::span<const std::string_view> rightRow) const {
  // The buffer is shared by all calls, so calls on one filter must not overlap.
  scratch_.clear();
  for (const std::uint32_t c : rightColumns_) encode(scratch_, rightRow[c]);
  return keys_.contains(scratch_);
}

// The lengths keep (ab, c) and (a, bc) apart: 2ab1c against 1a2bc.
void KeyFilter::encode(std::string& key, std::string_view value) {
  const auto size = static_cast<std::uint32_t>(value.size());
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(value);
}

}  // namespace natjoin
