// The query's choice of what to hold and what to spill.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "errors/diagnostics.hpp"
#include "plan/memory_plan.hpp"
#include "run/query.hpp"

namespace natjoin {

using namespace memory_plan;

// Takes tables from the cheapest up until one does not fit. It also sets spills_ and spillShare_,
// which spillStep() reads, so it must run before any step is spilled.
std::set<const TableBlock*> Query::chooseHeld(std::span<const TableBlock* const> rights) {
  // As a set, a table that several steps name is costed and held once.
  std::set<const TableBlock*> held(rights.begin(), rights.end());
  if (memory_.bytes == kUnlimited) return held;
  std::vector<std::pair<std::uint64_t, const TableBlock*>> bySize;
  for (const TableBlock* block : held)
    bySize.emplace_back(heldCost(*block, operandOf(*block).attributes.size()), block);
  // Equal costs fall back on file order, so the choice does not hang on the addresses that order
  // the set.
  std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->headerLine < b.second->headerLine;
  });
  held.clear();
  const std::uint64_t room = heldRoom(memory_.bytes);
  std::uint64_t used = 0;
  for (const auto& [cost, block] : bySize) {
    // used never passes room, so the subtraction cannot wrap. With room for 100 and costs of 30,
    // 40 and 50, the first two are held and 50 exceeds the 30 left; later costs are no smaller, so
    // the loop ends.
    if (cost > room - used) break;
    held.insert(block);
    used += cost;
  }
  if (held.size() < bySize.size()) {
    if (memory_.store == nullptr) ownSpills_ = std::make_unique<HeldSpills>();
    spills_ = memory_.store != nullptr ? memory_.store : ownSpills_.get();
    spillShare_ = spillShare(memory_.bytes, used, threads_);
  }
  return held;
}

// Moving the pointer out leaves null in the map, which is how a second call is noticed. A step
// that does not spill makes at() throw std::out_of_range.
std::unique_ptr<SpilledRight> Query::takeSpilledRight(std::size_t s) {
  std::unique_ptr<SpilledRight>& right = spilling_.at(s).right;
  if (!right) {
    throw std::logic_error("the right operand of step " + std::to_string(s + 1) +
                           " was joined by an earlier run: a query whose steps spill runs once");
  }
  return std::move(right);
}

const JoinStep& Query::spillStep(std::size_t s, const Operand& right, std::size_t width,
                                 const Pairing& pairing) {
  auto& none = unheld_[right.block];
  if (!none) none = std::make_unique<RowMatrix>(RowMatrix::ofLines(right.attributes.size(), {}, 0));
  const JoinStep& step = cache_.get(width, pairing, *none);
  const std::uint64_t cost = heldCost(*right.block, right.attributes.size());
  const std::size_t partitions = partitionsFor(cost, spillShare_, !pairing.rightKeys.empty());
  // The rows are checked the first time they are read, as a held
  // operand's are.
  showPhase("partitioning " + quoted(right.block->name) + " for step " + std::to_string(s + 1));
  std::optional<RowWatch> watch = watchRows(right);
  // A table that an earlier step read gets no watch, and its short rows go to this local list,
  // dropped on return, so they are not reported twice.
  ShortRows again;
  auto parted = std::make_unique<SpilledRight>(file_, right, input_, pairing.rightKeys, partitions, *spills_,
                                               rowLimit_, watch ? &*watch : nullptr,
                                               watch ? shortRows_ : again, slices_.chunk, threads_);
  showPhase("");
  // Entered only once the parting has succeeded. lookUp() later walks this map in step order to
  // cut the segments.
  spilling_.emplace(s, SpillingStep{pairing, width, std::move(parted), spillShare_});
  return step;
}

}  // namespace natjoin
