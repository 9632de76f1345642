/*
 * Finds the rows of a matrix that hold given key values, through a hash table with linear probing.
 * The constructor gives each distinct key one slot, which names the first row of its group, and
 * links the group's other rows through next_. Build and probe must hash the same values in the
 * same key order under one seed. The prefetch calls only warm memory and change no result, and the
 * cache lets equal requests share one index.
 */
#include "table/key_index.hpp"

#include <sys/random.h>

#include <bit>
#include <chrono>
#include <utility>

#include "table/key_hash.hpp"

namespace natjoin {

std::uint64_t KeyHash::seed() {
  // Chosen once per process, on first use: a hash taken while building has to equal the one taken
  // while probing. If getrandom() cannot fill s without waiting, the clock gives the value
  // instead.
  static const std::uint64_t chosen = [] {
    std::uint64_t s = 0;
    if (::getrandom(&s, sizeof s, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof s)) {
      s = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return s;
  }();
  return chosen;
}

namespace {

// Both sides of a probe hash their key values through KeyHash, in key order.
std::uint64_t hashRow(const RowMatrix& rows, std::size_t r, std::span<const std::uint32_t> columns) {
  KeyHash k;
  for (const std::uint32_t c : columns) k.add(rows.cell(r, c));
  return k.value();
}

std::uint64_t hashProbe(std::span<const std::string_view> probe, std::span<const std::uint32_t> columns) {
  KeyHash k;
  for (const std::uint32_t c : columns) k.add(probe[c]);
  return k.value();
}

}  // namespace

KeyIndex::KeyIndex(const RowMatrix& rows, std::vector<std::uint32_t> keyColumns,
                   std::vector<ColumnPair> sameColumns)
    : rows_(rows), keyColumns_(std::move(keyColumns)) {
  auto selfConsistent = [&](std::size_t r) {
    for (const auto& [a, b] : sameColumns) {
      if (rows.cell(r, a) != rows.cell(r, b)) return false;
    }
    return true;
  };
  // At least twice as many slots as rows, rounded up to a power of two so that a mask can pick the
  // slot: 100 rows want 200 and get 256. The slots left empty are what ends the unbounded probe
  // loops.
  const std::size_t wanted = rows.rows() < 8 ? 16 : rows.rows() * 2;
  slots_.resize(std::bit_ceil(wanted));
  next_.assign(rows.rows(), kNone);
  const std::size_t mask = slots_.size() - 1;

  // Rows go in from last to first, each becoming its group's new head, so
  // every chain ends up in ascending row order.
  auto sameKey = [&](std::size_t a, std::size_t b) {
    for (const std::uint32_t c : keyColumns_) {
      if (rows.cell(a, c) != rows.cell(b, c)) return false;
    }
    return true;
  };
  // Hashes are taken a batch at a time and their slots fetched ahead, so
  // that the random slot accesses of a large index overlap.
  constexpr std::size_t kBatch = 32;
  std::uint64_t hashes[kBatch];
  for (std::size_t end = rows.rows(); end > 0;) {
    // Batches are cut from the back as well, to keep the last-to-first order: 70 rows go in as
    // 38..69, then 6..37, then 0..5.
    const std::size_t begin = end > kBatch ? end - kBatch : 0;
    for (std::size_t r = end; r-- > begin;) {
      hashes[r - begin] = hashRow(rows, r, keyColumns_);
      __builtin_prefetch(&slots_[hashes[r - begin] & mask]);
    }
    for (std::size_t r = end; r-- > begin;) {
      // A row left out here keeps kNone in next_ and heads no group, so no probe reaches it.
      if (!sameColumns.empty() && !selfConsistent(r)) continue;
      const std::uint64_t h = hashes[r - begin];
      const auto tag = static_cast<std::uint32_t>(h >> 32);
      for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        Slot& slot = slots_[s];
        if (slot.head == kNone) {
          slot = Slot{static_cast<std::uint32_t>(r), tag};
          break;
        }
        // The tag spares value comparisons, and sameKey() decides, so different keys with equal
        // hashes still get separate slots. With rows 2, 5 and 9 of one key, 9 takes the slot, 5
        // links to 9, 2 links to 5, and the head ends as 2.
        if (slot.tag == tag && sameKey(r, slot.head)) {
          next_[r] = slot.head;
          slot.head = static_cast<std::uint32_t>(r);
          break;
        }
      }
    }
    end = begin;
  }
  for (const Slot& slot : slots_) {
    std::size_t size = 0;
    for (std::uint32_t r = slot.head; r != kNone; r = next_[r]) ++size;
    if (size > largestGroup_) largestGroup_ = size;
  }
}

std::uint64_t KeyIndex::hashOf(std::span<const std::string_view> probe,
                               std::span<const std::uint32_t> probeColumns) const {
  return hashProbe(probe, probeColumns);
}

void KeyIndex::prefetch(std::uint64_t hash) const {
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  __builtin_prefetch(&slot);
}

// Reads the slot itself, so it pays to call prefetch() with the same hash some time before. The
// head is taken without comparing its tag: a wrong guess costs a fetch, not a wrong match. front()
// needs at least one key column.
void KeyIndex::prefetchRow(std::uint64_t hash) const {
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.head != kNone) {
    rows_.prefetch(slot.head, keyColumns_.front());
    __builtin_prefetch(&next_[slot.head]);
  }
}

void KeyIndex::prefetchValue(std::uint64_t hash) const {
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.head != kNone) rows_.prefetchValue(slot.head, keyColumns_.front());
}

// `h` must be the hashOf() of this probe over these columns. The walk passes slots of other keys
// and ends at the first empty one, which proves the key absent because slots are not removed.
std::uint32_t KeyIndex::first(std::span<const std::string_view> probe,
                              std::span<const std::uint32_t> probeColumns, std::uint64_t h) const {
  const auto tag = static_cast<std::uint32_t>(h >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = h & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.head == kNone) return kNone;
    if (slot.tag == tag && matches(probe, probeColumns, slot.head)) return slot.head;
  }
}

// Columns are paired by place, probeColumns[i] with keyColumns_[i], so both lists need the same
// order and probeColumns may not be the longer one.
bool KeyIndex::matches(std::span<const std::string_view> probe, std::span<const std::uint32_t> probeColumns,
                       std::uint32_t row) const {
  for (std::size_t i = 0; i < probeColumns.size(); ++i) {
    if (probe[probeColumns[i]] != rows_.cell(row, keyColumns_[i])) return false;
  }
  return true;
}

std::shared_ptr<const KeyIndex> IndexCache::get(const RowMatrix& rows, std::vector<std::uint32_t> keyColumns,
                                                std::vector<ColumnPair> sameColumns) {
  // The key is made before the columns are moved from below. It knows the matrix by its address,
  // so a matrix must stay in place for as long as the cache is used with it.
  auto& slot = built_[Key{&rows, keyColumns, sameColumns}];
  if (!slot) slot = std::make_shared<const KeyIndex>(rows, std::move(keyColumns), std::move(sameColumns));
  return slot;
}

}  // namespace natjoin
