#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "table/large_allocator.hpp"
#include "table/row_matrix.hpp"

namespace natjoin {

// A hash index over the rows of a RowMatrix, keyed by the values at some of
// its columns. Rows with equal keys form one group, chained in row order, so
// walking a group with first() then next() visits its rows exactly in the
// order of the matrix: probing with the left rows in order gives the same
// row order as a nested loop.
//
// Open addressing with one slot per distinct key and a load factor of at
// most 1/2; memory is 8 bytes per slot plus 4 bytes per row. The matrix must
// outlive the index and must not change.
// Two columns of a row that must hold equal values.
using ColumnPair = std::pair<std::uint32_t, std::uint32_t>;

class KeyIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Requires rows.rows() < kNone and every column < rows.width(). Rows whose
  // values differ at the two columns of any of `sameColumns` can match no
  // probe and are left out.
  KeyIndex(const RowMatrix& rows, std::vector<std::uint32_t> keyColumns,
           std::vector<ColumnPair> sameColumns = {});

  // First row of the group whose key equals the values of `probe` at
  // `probeColumns` (the i-th probe column against the i-th key column), or
  // kNone. probeColumns.size() == number of key columns.
  std::uint32_t first(std::span<const std::string_view> probe,
                      std::span<const std::uint32_t> probeColumns) const {
    return first(probe, probeColumns, hashOf(probe, probeColumns));
  }

  // The same in steps, for probing a batch of rows: hash each, prefetch each
  // one's slot, then (with the slots in cache) each one's row and chain
  // link, then its key's bytes, and only then look them up, so that the cache misses of the batch
  // overlap instead of following one another.
  std::uint64_t hashOf(std::span<const std::string_view> probe,
                       std::span<const std::uint32_t> probeColumns) const;
  void prefetch(std::uint64_t hash) const;
  void prefetchRow(std::uint64_t hash) const;
  void prefetchValue(std::uint64_t hash) const;
  std::uint32_t first(std::span<const std::string_view> probe, std::span<const std::uint32_t> probeColumns,
                      std::uint64_t hash) const;

  // The next row of r's group, or kNone.
  std::uint32_t next(std::uint32_t r) const { return next_[r]; }

  // Rows in the largest group: the most matches one probe can find.
  std::size_t largestGroup() const { return largestGroup_; }

 private:
  bool matches(std::span<const std::string_view> probe, std::span<const std::uint32_t> probeColumns,
               std::uint32_t row) const;

  struct Slot {
    std::uint32_t head = kNone;  // first row of the group, kNone when empty
    std::uint32_t tag = 0;       // high bits of the key's hash, to skip most comparisons
  };

  const RowMatrix& rows_;
  std::vector<std::uint32_t> keyColumns_;
  std::vector<Slot, LargeAllocator<Slot>> slots_;  // size is a power of two
  std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> next_;
  std::size_t largestGroup_ = 0;
};

// Indexes built so far, by matrix and key columns.
class IndexCache {
 public:
  std::shared_ptr<const KeyIndex> get(const RowMatrix& rows, std::vector<std::uint32_t> keyColumns,
                                      std::vector<ColumnPair> sameColumns);

 private:
  using Key = std::tuple<const RowMatrix*, std::vector<std::uint32_t>, std::vector<ColumnPair>>;
  std::map<Key, std::shared_ptr<const KeyIndex>> built_;
};

}  // namespace natjoin
