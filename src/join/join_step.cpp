/*
 * Resolves a pairing of left and right columns once, then answers batches of left rows with their
 * first matching right row. Hash lookup covers the paired columns; equality among left columns of
 * one row is checked afterwards. The cache builds an index before the step that refers to it and
 * owns both.
 */
#include "join/join_step.hpp"

#include <algorithm>

namespace natjoin {

JoinStep::JoinStep(std::size_t leftWidth, const Pairing& pairing, const RowMatrix& rightRows,
                   const KeyIndex& index)
    : leftWidth_(leftWidth),
      leftKeys_(pairing.leftKeys),
      leftSame_(pairing.leftSame),
      kept_(pairing.kept),
      rightKeys_(pairing.rightKeys),
      rightRows_(rightRows),
      index_(index) {
  // The width test proves a run only for ascending, distinct positions: 2, 3, 4 gives 4 - 2 + 1 ==
  // 3.
  keptInLine_ = rightRows.ofLines() && !kept_.empty() && kept_.front() > 0 &&
                kept_.back() - kept_.front() + 1 == kept_.size();
  probeColumns_ = leftKeys_;
  for (const auto& [a, b] : leftSame_) {
    probeColumns_.push_back(a);
    probeColumns_.push_back(b);
  }
  // unique drops only adjacent repeats and lower_bound needs order, so sorting comes first. Keys
  // {3, 1} with pair (3, 5) give columns {1, 3, 5}, probe keys {1, 0} and probe pair (1, 2).
  std::sort(probeColumns_.begin(), probeColumns_.end());
  probeColumns_.erase(std::unique(probeColumns_.begin(), probeColumns_.end()), probeColumns_.end());
  auto probeIndex = [&](std::uint32_t position) {
    return static_cast<std::uint32_t>(std::lower_bound(probeColumns_.begin(), probeColumns_.end(), position) -
                                      probeColumns_.begin());
  };
  for (const std::uint32_t k : leftKeys_) probeKeys_.push_back(probeIndex(k));
  for (const auto& [a, b] : leftSame_) probeSame_.push_back({probeIndex(a), probeIndex(b)});
}

void JoinStep::firstMatches(std::span<const std::string_view> rows, std::size_t width,
                            std::span<const std::uint32_t> at, std::span<std::uint32_t> first) const {
  // Probes read few values: the key's columns in the rows fit on the stack
  // for all but the widest keys.
  constexpr std::size_t kFew = 16;
  std::uint32_t few[kFew];
  std::vector<std::uint32_t> many;
  std::span<std::uint32_t> keys(few, std::min(probeKeys_.size(), kFew));
  if (probeKeys_.size() > kFew) {
    many.resize(probeKeys_.size());
    keys = many;
  }
  for (std::size_t i = 0; i < probeKeys_.size(); ++i) keys[i] = at[probeKeys_[i]];
  index_.firstMatches(rows, width, keys, first);
  if (probeSame_.empty()) return;
  // The index never saw these pairs, so a row that disagrees with itself loses its match here.
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::string_view* row = rows.data() + i * width;
    for (const auto& [a, b] : probeSame_) {
      if (row[at[a]] != row[at[b]]) {
        first[i] = kNone;
        break;
      }
    }
  }
}

const JoinStep& StepCache::get(std::size_t leftWidth, const Pairing& pairing, const RowMatrix& rightRows) {
  // A null entry means not built yet, including after a constructor threw. Operands are told apart
  // by address, not content.
  auto& step = steps_[{&rightRows, leftWidth, pairing}];
  if (step) return *step;
  auto& index = indexes_[{&rightRows, pairing.rightKeys, pairing.rightSame}];
  if (!index)
    index = std::make_unique<const KeyIndex>(rightRows, pairing.rightKeys, pairing.rightSame, threads_);
  step = std::make_unique<const JoinStep>(leftWidth, pairing, rightRows, *index);
  return *step;
}

}  // namespace natjoin
