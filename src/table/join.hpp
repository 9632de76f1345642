#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/key_index.hpp"
#include "table/quad.hpp"
#include "table/row_matrix.hpp"

namespace natjoin {

// The attributes of a join operand, exactly its declared count of them.
struct Heading {
  std::vector<std::string> names;
  std::vector<std::string> types;

  std::size_t size() const { return names.size(); }
};

// Every (i, j) whose names and types are equal gives a pair, ordered by i
// and, for equal i, by j. Nothing is merged: with a repeated attribute name
// one attribute can belong to several pairs.
std::vector<Quad> findPairs(const Heading& left, const Heading& right);

// One natural join (or Cartesian product) of rows of `left` against the
// rows of a fixed right operand. This is the only join in the system:
// Table::operator+ and the driver's streamed evaluation both run it.
//
// Semantics, for left rows of exactly left.size() values:
//  - a left row matches a right row when the values agree under every pair
//    of findPairs(); with no pair at all every combination matches
//    (Cartesian product);
//  - matches are visited in right row order, so probing the left rows in
//    order gives a nested loop's row order;
//  - a right attribute is left out of the result when it is the rightIndex
//    of at least one pair (by position), in the heading and in every row
//    alike, so the result heading's size is the width of every result row:
//    left.size() + right.size() - (distinct right positions in pairs).
//
// The pairs themselves are not kept. The pairs of one (name, type) link
// every left position of it to every right position of it, so they agree
// exactly when all those positions hold one value: the step checks that
// with one comparison per position instead of one per pair, which keeps a
// heading that repeats a name n times from costing n * n.
//
// The right matrix must outlive the step.
class JoinStep {
 public:
  static constexpr std::uint32_t kNone = KeyIndex::kNone;

  // Requires rightRows.width() == right.size() and rightRows.rows() < kNone.
  // With a cache, steps against the same matrix on the same columns share
  // one index (a query that names one table many times hashes it once).
  JoinStep(const Heading& left, const Heading& right, const RowMatrix& rightRows,
           IndexCache* cache = nullptr);

  bool isCartesian() const { return leftColumns_.empty(); }
  // The result's attributes: the left operand's, then the right operand's
  // that are kept. Given, not stored: a query that joins a wide table many
  // times keeps one heading at a time, not one per step.
  Heading resultHeading(const Heading& left, const Heading& right) const;
  // left.size() + keptCount(): the width of every result row.
  std::size_t resultWidth() const { return leftWidth_ + kept_.size(); }
  std::size_t rightRowCount() const { return rightRows_.rows(); }
  // How many values of a right row the result keeps.
  std::size_t keptCount() const { return kept_.size(); }
  // The most right rows that one left row can match.
  std::size_t largestFanOut() const { return isCartesian() ? rightRows_.rows() : index_->largestGroup(); }

  // First right row that matches the left row, or kNone; then next(r) until kNone.
  std::uint32_t first(std::span<const std::string_view> leftRow) const {
    if (isCartesian()) return rightRows_.rows() == 0 ? kNone : 0;
    if (!agrees(leftRow)) return kNone;
    return index_->first(leftRow, leftColumns_);
  }
  // first() in steps, for a batch of left rows; see KeyIndex.
  std::uint64_t hashOf(std::span<const std::string_view> leftRow) const {
    return isCartesian() ? 0 : index_->hashOf(leftRow, leftColumns_);
  }
  void prefetch(std::uint64_t hash) const {
    if (!isCartesian()) index_->prefetch(hash);
  }
  void prefetchRow(std::uint64_t hash) const {
    if (!isCartesian()) index_->prefetchRow(hash);
  }
  void prefetchValue(std::uint64_t hash) const {
    if (!isCartesian()) index_->prefetchValue(hash);
  }
  std::uint32_t first(std::span<const std::string_view> leftRow, std::uint64_t hash) const {
    if (isCartesian()) return rightRows_.rows() == 0 ? kNone : 0;
    if (!agrees(leftRow)) return kNone;
    return index_->first(leftRow, leftColumns_, hash);
  }

  std::uint32_t next(std::uint32_t r) const {
    if (isCartesian()) return r + 1 < rightRows_.rows() ? r + 1 : kNone;
    return index_->next(r);
  }

  // Appends right row r's values that the result keeps.
  void appendKept(std::uint32_t r, std::vector<std::string_view>& out) const {
    for (const std::uint32_t k : kept_) out.push_back(rightRows_.cell(r, k));
  }

 private:
  // Whether the left row holds one value at all left positions of each
  // paired (name, type).
  bool agrees(std::span<const std::string_view> leftRow) const {
    for (const auto& [a, b] : leftSame_) {
      if (leftRow[a] != leftRow[b]) return false;
    }
    return true;
  }

  std::size_t leftWidth_;
  // For each paired (name, type), in the order of its first left position:
  // that left position, matched through the index against its first right
  // position.
  std::vector<std::uint32_t> leftColumns_;
  std::vector<ColumnPair> leftSame_;  // left positions that must hold equal values
  std::vector<std::uint32_t> kept_;   // right positions in the result, ascending
  const RowMatrix& rightRows_;
  std::shared_ptr<const KeyIndex> index_;  // null for a Cartesian product
};

}  // namespace natjoin
