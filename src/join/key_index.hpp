#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "join/attributes.hpp"
#include "join/large_allocator.hpp"
#include "join/row_matrix.hpp"

namespace natjoin {

// Probes, and rows put into an index, are taken this many at a time, so
// that their cache misses overlap.
inline constexpr std::size_t kProbeBatch = 32;

class KeyIndex;

// The rows of one group of a KeyIndex, in row order: the matches of one
// probe. Iterating it yields row numbers of the indexed matrix.
class MatchRange {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  class Iterator {
   public:
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const KeyIndex* index, std::uint32_t row) : index_(index), row_(row) {}
    std::uint32_t operator*() const { return row_; }
    inline Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return row_ == other.row_; }

   private:
    const KeyIndex* index_ = nullptr;
    std::uint32_t row_ = kNone;
  };

  MatchRange() = default;
  MatchRange(const KeyIndex* index, std::uint32_t first) : index_(index), first_(first) {}

  Iterator begin() const { return {index_, first_}; }
  Iterator end() const { return {index_, kNone}; }
  bool empty() const { return first_ == kNone; }
  std::uint32_t front() const { return first_; }

 private:
  const KeyIndex* index_ = nullptr;
  std::uint32_t first_ = kNone;
};

// A hash index over the rows of a RowMatrix, keyed by the values at some of
// its columns. Rows with equal keys form one group, chained in row order, so
// a group's rows come in the order of the matrix: probing with the left
// rows in order gives the same row order as a nested loop.
//
// With no key column every row has the same, empty, key: the index is one
// group of every row, and probing it gives a Cartesian product. No caller
// needs to treat that case apart.
//
// Open addressing with one slot per distinct key, at a load of at most 3/4:
// the slot array is sized by a sample's guess at the distinct keys and
// grown by half when they pass it. Built on several threads, the keys are
// parted by the top bits of their tags into as many slot arrays, each
// filled and grown by one thread; a probe looks in its key's part only.
// Memory is 11 to 16 bytes per distinct key, with no step at powers of two,
// so memory per row stays flat, and a table of few distinct keys costs
// little whatever its row count. Rows that share a key are chained by 4
// bytes a row, made only once some key has two rows.
// The matrix must outlive the index and must not change.
class KeyIndex {
 public:
  static constexpr std::uint32_t kNone = MatchRange::kNone;

  // Requires rows.rows() < kNone and every column < rows.width(). Rows whose
  // values differ at the two columns of any of `sameColumns` can match no
  // probe and are left out. The rows' keys are hashed on `threads` threads.
  KeyIndex(const RowMatrix& rows, std::vector<std::uint32_t> keyColumns,
           std::vector<ColumnPair> sameColumns = {}, unsigned threads = 1);

  // The group whose key equals the values of `probe` at `probeColumns` (the
  // i-th probe column against the i-th key column); probeColumns.size() is
  // the number of key columns.
  MatchRange matches(std::span<const std::string_view> probe,
                     std::span<const std::uint32_t> probeColumns) const;

  // The first match of each of a batch of probe rows, laid out one after
  // another `width` values each, into first[i] (kNone for none). The whole
  // batch is hashed, then its slots, rows and key bytes are fetched ahead
  // before any is compared, so that the cache misses of a large index
  // overlap instead of following one another.
  void firstMatches(std::span<const std::string_view> probes, std::size_t width,
                    std::span<const std::uint32_t> probeColumns, std::span<std::uint32_t> first) const;

  MatchRange range(std::uint32_t first) const { return {this, first}; }
  // The row after r in r's group, or kNone.
  std::uint32_t next(std::uint32_t r) const { return next_.empty() ? kNone : next_[r]; }

  // Rows in the largest group: the most matches one probe can find.
  std::size_t largestGroup() const { return largestGroup_; }
  // Rows in each group, by the group's first row; other entries are
  // unspecified. Costs a pass over every row; for counting without walking.
  std::vector<std::uint32_t> groupSizes() const;

 private:
  struct Slot {
    std::uint32_t head = kNone;  // first row of the group, kNone when empty
    std::uint32_t tag = 0;       // tagOf() the key's hash
  };

  // The slots of the keys whose tags share their top bits.
  struct Part {
    std::vector<Slot, LargeAllocator<Slot>> slots;  // at most 3/4 of them used
    std::size_t used = 0;                           // slots that head a group
    std::size_t largestGroup = 0;                   // rows in its largest group
  };

  // The part of a key's hash that a slot keeps: it picks the part, places
  // the slot and spares most comparisons of keys that only share the slot.
  static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  const Part& partOf(std::uint32_t tag) const { return parts_[partBits_ == 0 ? 0 : tag >> (32 - partBits_)]; }
  // The slot where a key's probe sequence starts in its part: the tag's bits
  // below those that pick the part, scaled to the part's slot count (which
  // is any number, not only a power of two).
  std::size_t home(const Part& part, std::uint32_t tag) const {
    const auto placed = static_cast<std::uint32_t>(std::uint64_t{tag} << partBits_);
    return static_cast<std::size_t>((std::uint64_t{placed} * part.slots.size()) >> 32);
  }
  const Slot& homeSlot(std::uint32_t tag) const {
    const Part& part = partOf(tag);
    return part.slots[home(part, tag)];
  }
  static std::size_t after(const Part& part, std::size_t s) { return s + 1 == part.slots.size() ? 0 : s + 1; }
  // The first slot from the tag's home on that is empty or holds the tag:
  // where its key is, if it is anywhere, unless another key shares the tag.
  // Reads no row.
  std::size_t candidate(const Part& part, std::uint32_t tag) const;
  // Sets *keysRepeat when the rows drawn to make the guess share a key.
  std::size_t initialSlots(bool* keysRepeat) const;
  // With fetchKeys, the rows' key bytes are fetched ahead first: rows that
  // were hashed in an earlier pass, when some keys repeat.
  void insert(Part& part, std::span<const std::uint32_t> rows, std::span<const std::uint32_t> tags,
              bool fetchKeys);
  std::uint64_t hashRow(std::size_t r) const;
  std::uint64_t hashProbe(std::span<const std::string_view> probe,
                          std::span<const std::uint32_t> columns) const;
  // The first row of the probe's group, searched from slot `from` of its
  // tag's part on: its home, or a candidate() on the way from there.
  std::uint32_t lookup(std::span<const std::string_view> probe, std::span<const std::uint32_t> probeColumns,
                       std::uint32_t tag, std::size_t from) const;
  bool sameKey(std::size_t a, std::size_t b) const;
  void grow(Part& part);
  // Chains row r before head, the first row of its group until now.
  void link(std::uint32_t r, std::uint32_t head);

  const RowMatrix& rows_;
  std::vector<std::uint32_t> keyColumns_;
  unsigned partBits_ = 0;  // parts_.size() is 2^partBits_
  std::vector<Part> parts_;
  std::once_flag linksMade_;                                        // next_ is made by the first link()
  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> next_;  // empty while no key has two rows
  std::size_t largestGroup_ = 0;
};

MatchRange::Iterator& MatchRange::Iterator::operator++() {
  row_ = index_->next(row_);
  return *this;
}

}  // namespace natjoin
