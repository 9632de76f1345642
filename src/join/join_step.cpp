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
  keptInLine_ = rightRows.ofLines() && !kept_.empty() && kept_.front() > 0 &&
                kept_.back() - kept_.front() + 1 == kept_.size();
}

void JoinStep::firstMatches(std::span<const std::string_view> leftRows,
                            std::span<std::uint32_t> first) const {
  index_.firstMatches(leftRows, leftWidth_, leftKeys_, first);
  if (leftSame_.empty()) return;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (!agrees(leftRows.subspan(i * leftWidth_, leftWidth_))) first[i] = kNone;
  }
}

const JoinStep& StepCache::get(std::size_t leftWidth, const Pairing& pairing, const RowMatrix& rightRows) {
  auto& step = steps_[{&rightRows, leftWidth, pairing}];
  if (step) return *step;
  auto& index = indexes_[{&rightRows, pairing.rightKeys, pairing.rightSame}];
  if (!index)
    index = std::make_unique<const KeyIndex>(rightRows, pairing.rightKeys, pairing.rightSame, threads_);
  step = std::make_unique<const JoinStep>(leftWidth, pairing, rightRows, *index);
  return *step;
}

}  // namespace natjoin
