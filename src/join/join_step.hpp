#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "join/attributes.hpp"
#include "join/key_index.hpp"
#include "join/row_matrix.hpp"

namespace natjoin {

// One natural join (or Cartesian product) of left rows against the rows of
// a fixed right operand. This is the only join in the system: Table's
// operator+ and the query's pipeline both run it.
//
// For left rows of exactly leftWidth() values:
//  - a left row matches a right row when the pairing's pairs hold equal
//    values (see Pairing); with no pair at all every combination matches;
//  - matches come in right row order, so probing the left rows in order
//    gives a nested loop's row order;
//  - a result row is the left row followed by keptOf() the right row, and
//    resultWidth() is its width.
//
// The right matrix and the index must outlive the step.
class JoinStep {
 public:
  static constexpr std::uint32_t kNone = KeyIndex::kNone;

  // Requires the index to be over `rightRows` keyed on pairing.rightKeys,
  // with pairing.rightSame, and rightRows.width() the right operand's width.
  JoinStep(std::size_t leftWidth, const Pairing& pairing, const RowMatrix& rightRows, const KeyIndex& index);

  std::size_t leftWidth() const { return leftWidth_; }
  std::size_t resultWidth() const { return leftWidth_ + kept_.size(); }
  std::size_t rightRowCount() const { return rightRows_.rows(); }
  bool isCartesian() const { return leftKeys_.empty(); }
  // The most right rows that one left row can match.
  std::size_t largestFanOut() const { return index_.largestGroup(); }
  const KeyIndex& index() const { return index_; }

  // The right rows that match a left row.
  MatchRange matches(std::span<const std::string_view> leftRow) const {
    return agrees(leftRow) ? index_.matches(leftRow, leftKeys_) : MatchRange();
  }
  // The left positions that a probe reads, ascending: the paired ones and
  // those that must agree with them.
  std::span<const std::uint32_t> probeColumns() const { return probeColumns_; }
  // The first match of each of a batch of left rows, given by the values a
  // probe reads: rows of `width` values one after another, where row[at[j]]
  // is the left row's value at probeColumns()[j]. See KeyIndex::firstMatches.
  void firstMatches(std::span<const std::string_view> rows, std::size_t width,
                    std::span<const std::uint32_t> at, std::span<std::uint32_t> first) const;
  MatchRange range(std::uint32_t first) const { return index_.range(first); }
  std::uint32_t next(std::uint32_t r) const { return index_.next(r); }

  // The values of right row r that the result keeps.
  std::span<const std::uint32_t> kept() const { return kept_; }
  // The right positions paired with the left row, one per paired (name,
  // type); none for a Cartesian product.
  std::span<const std::uint32_t> pairedRight() const { return rightKeys_; }
  std::string_view rightValue(std::uint32_t r, std::uint32_t column) const {
    return rightRows_.cell(r, column);
  }
  // Whether the values kept of each right row are a run of its line after
  // its first value; then keptText(r) is that run, with the comma before
  // it, as it stands in the line.
  bool keptInLine() const { return keptInLine_; }
  [[gnu::always_inline]] std::string_view keptText(std::uint32_t r) const {
    return rightRows_.lineText(r, kept_.front(), kept_.back());
  }
  void appendKept(std::uint32_t r, std::vector<std::string_view>& out) const {
    for (const std::uint32_t k : kept_) out.push_back(rightRows_.cell(r, k));
  }
  // Appends the text of right row r's kept values, each after a comma: one
  // copy where they are a run of the line, else value by value.
  void appendKeptText(std::uint32_t r, std::string& out) const {
    if (keptInLine_) {
      out += keptText(r);
      return;
    }
    for (const std::uint32_t k : kept_) {
      out += ',';
      out += rightRows_.cell(r, k);
    }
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
  std::vector<std::uint32_t> leftKeys_;
  std::vector<ColumnPair> leftSame_;
  std::vector<std::uint32_t> kept_;
  std::vector<std::uint32_t> rightKeys_;
  std::vector<std::uint32_t> probeColumns_;
  // leftKeys_ and leftSame_ as indexes into probeColumns_.
  std::vector<std::uint32_t> probeKeys_;
  std::vector<ColumnPair> probeSame_;
  bool keptInLine_ = false;
  const RowMatrix& rightRows_;
  const KeyIndex& index_;
};

// The steps and indexes of one evaluation, built once each: a query that
// names one table many times hashes it once, and equal steps are one step,
// so that a step named again costs a pointer.
class StepCache {
 public:
  // Indexes are built on `threads` threads.
  explicit StepCache(unsigned threads = 1) : threads_(threads) {}
  const JoinStep& get(std::size_t leftWidth, const Pairing& pairing, const RowMatrix& rightRows);

 private:
  using IndexKey = std::tuple<const RowMatrix*, std::vector<std::uint32_t>, std::vector<ColumnPair>>;
  std::map<IndexKey, std::unique_ptr<const KeyIndex>> indexes_;
  std::map<std::tuple<const RowMatrix*, std::size_t, Pairing>, std::unique_ptr<const JoinStep>> steps_;
  unsigned threads_;
};

}  // namespace natjoin
