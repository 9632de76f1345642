#include "query/stage_plan.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace natjoin {

namespace {

// Carried positions ascend, so each is found by a binary search.
std::uint32_t indexOf(const std::vector<std::uint32_t>& carried, std::uint32_t position) {
  return static_cast<std::uint32_t>(std::lower_bound(carried.begin(), carried.end(), position) -
                                    carried.begin());
}

}  // namespace

std::vector<StagePlan> planStages(std::size_t firstWidth, std::span<const JoinStep* const> steps) {
  std::vector<StagePlan> stages;
  // The step that repeats an earlier one at the same left width is that
  // step again: the widths between cannot have grown, so nothing was kept
  // since. The latest stage of each step is where its repeats look up
  // their matches.
  std::unordered_map<const JoinStep*, std::uint32_t> latest;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const auto found = latest.find(steps[s]);
    const bool repeat = found != latest.end();
    if (repeat && steps[s]->largestFanOut() <= 1 && s + 1 < steps.size()) continue;
    StagePlan& stage = stages.emplace_back();
    stage.step = s;
    if (repeat) stage.sameAs = found->second;
    latest[steps[s]] = static_cast<std::uint32_t>(stages.size() - 1);
  }
  if (stages.empty()) stages.emplace_back();

  // Walked from the last stage back: a stage carries every left position
  // that its step or a later one probes and that it already has. The
  // positions probed so far are kept ascending, and only those within the
  // stage's width: the cost is what stages carry, not their widths.
  std::vector<std::uint32_t> needed;
  for (std::size_t i = stages.size(); i-- > 1;) {
    const JoinStep& step = *steps[stages[i].step];
    const std::span<const std::uint32_t> probed = step.probeColumns();  // ascending
    std::vector<std::uint32_t> merged;
    merged.reserve(needed.size() + probed.size());
    std::set_union(needed.begin(), needed.end(), probed.begin(), probed.end(), std::back_inserter(merged));
    needed = std::move(merged);
    // Positions past this stage's width are past every earlier stage's too.
    needed.erase(std::lower_bound(needed.begin(), needed.end(), step.leftWidth()), needed.end());
    stages[i].carried = needed;
  }
  // The first stage carries the first values of the row, up to the last
  // that a probe reads: a row is split that far, and its other values only
  // counted.
  std::uint32_t firstCarried = 0;
  if (!steps.empty())
    needed.insert(needed.end(), steps[0]->probeColumns().begin(), steps[0]->probeColumns().end());
  for (const std::uint32_t p : needed) {
    if (p < firstWidth) firstCarried = std::max(firstCarried, p + 1);
  }
  for (std::uint32_t p = 0; p < firstCarried; ++p) stages[0].carried.push_back(p);

  for (std::size_t i = 0; i < stages.size() && !steps.empty(); ++i) {
    StagePlan& stage = stages[i];
    for (const std::uint32_t p : steps[stage.step]->probeColumns()) {
      stage.probeAt.push_back(indexOf(stage.carried, p));
    }
    if (i == 0) continue;
    // The steps passed over since the parent's keep nothing: a position past
    // the parent's left row is one that the parent's step keeps.
    const StagePlan& parent = stages[i - 1];
    const JoinStep& before = *steps[parent.step];
    for (const std::uint32_t p : stage.carried) {
      stage.sources.push_back(p < before.leftWidth()
                                  ? StagePlan::Source{false, indexOf(parent.carried, p)}
                                  : StagePlan::Source{true, before.kept()[p - before.leftWidth()]});
    }
  }
  return stages;
}

}  // namespace natjoin
