#include "table/key_index.hpp"

#include <bit>
#include <functional>
#include <utility>

namespace natjoin {

namespace {

// Hash of the values of `row` at `columns`, in column order. Both sides of a
// probe hash their values through this one function.
std::uint64_t hashKey(std::span<const std::string_view> row, std::span<const std::uint32_t> columns) {
  std::uint64_t h = 0x243F6A8885A308D3ULL;
  for (const std::uint32_t c : columns) {
    h ^= std::hash<std::string_view>{}(row[c]);
    h *= 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
  }
  return h;
}

bool keysEqual(std::span<const std::string_view> a, std::span<const std::uint32_t> aColumns,
               std::span<const std::string_view> b, std::span<const std::uint32_t> bColumns) {
  for (std::size_t i = 0; i < aColumns.size(); ++i) {
    if (a[aColumns[i]] != b[bColumns[i]]) return false;
  }
  return true;
}

}  // namespace

KeyIndex::KeyIndex(const RowMatrix& rows, std::vector<std::uint32_t> keyColumns)
    : rows_(rows), keyColumns_(std::move(keyColumns)) {
  const std::size_t wanted = rows.rows < 8 ? 16 : rows.rows * 2;
  slots_.resize(std::bit_ceil(wanted));
  next_.assign(rows.rows, kNone);
  const std::size_t mask = slots_.size() - 1;

  // Rows go in from last to first, each becoming its group's new head, so
  // every chain ends up in ascending row order.
  for (std::size_t r = rows.rows; r-- > 0;) {
    const auto row = rows.row(r);
    const std::uint64_t h = hashKey(row, keyColumns_);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
      Slot& slot = slots_[s];
      if (slot.head == kNone) {
        slot = Slot{static_cast<std::uint32_t>(r), tag};
        break;
      }
      if (slot.tag == tag && keysEqual(row, keyColumns_, rows.row(slot.head), keyColumns_)) {
        next_[r] = slot.head;
        slot.head = static_cast<std::uint32_t>(r);
        break;
      }
    }
  }
  for (const Slot& slot : slots_) {
    std::size_t size = 0;
    for (std::uint32_t r = slot.head; r != kNone; r = next_[r]) ++size;
    if (size > largestGroup_) largestGroup_ = size;
  }
}

std::uint32_t KeyIndex::first(std::span<const std::string_view> probe,
                              std::span<const std::uint32_t> probeColumns) const {
  const std::uint64_t h = hashKey(probe, probeColumns);
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = h & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.head == kNone) return kNone;
    if (slot.tag == tag && keysEqual(probe, probeColumns, rows_.row(slot.head), keyColumns_)) {
      return slot.head;
    }
  }
}

std::shared_ptr<const KeyIndex> IndexCache::get(const RowMatrix& rows,
                                                std::vector<std::uint32_t> keyColumns) {
  auto& slot = built_[{&rows, keyColumns}];
  if (!slot) slot = std::make_shared<const KeyIndex>(rows, std::move(keyColumns));
  return slot;
}

}  // namespace natjoin
