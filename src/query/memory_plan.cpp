// The query's choice of what to hold and what to spill.

#include <algorithm>
#include <utility>

#include "errors/diagnostics.hpp"
#include "query/query.hpp"

namespace natjoin {

namespace {

// Memory kept out of what right operands may take: the batches, chunks and
// buffers that a run holds whatever its tables.
constexpr std::uint64_t kReserve = std::uint64_t{16} << 20;
// The least memory a partition's chunk is given, however small the budget:
// a few rows at least.
constexpr std::uint64_t kLeastShare = std::uint64_t{16} << 10;
// Partitions of one spilling step at most: each is a file open while the
// step runs. More rows than they fit are joined in chunks.
constexpr std::uint64_t kMostPartitions = 64;

}  // namespace

std::uint64_t heldCost(const TableBlock& block, std::size_t width) {
  // Its text, a row's place in the matrix (its first value's offset and
  // each value's end), and the index: a slot per key at a load of 3/4 at
  // most, and a link per row.
  const std::uint64_t endBytes = block.longestRow < 256 ? 1 : block.longestRow < 65536 ? 2 : 8;
  return block.bodySize + std::uint64_t{block.rowCount} * (4 + width * endBytes + 16 + 4);
}

std::set<const TableBlock*> Query::chooseHeld(std::span<const TableBlock* const> rights) {
  std::set<const TableBlock*> held(rights.begin(), rights.end());
  if (memory_.bytes == MemoryBudget::kUnlimited) return held;
  std::vector<std::pair<std::uint64_t, const TableBlock*>> bySize;
  for (const TableBlock* block : held)
    bySize.emplace_back(heldCost(*block, operandOf(*block).attributes.size()), block);
  std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->headerLine < b.second->headerLine;
  });
  held.clear();
  const std::uint64_t room = memory_.bytes > kReserve ? memory_.bytes - kReserve : 0;
  std::uint64_t used = 0;
  for (const auto& [cost, block] : bySize) {
    if (cost > room - used) break;
    held.insert(block);
    used += cost;
  }
  if (held.size() < bySize.size()) {
    if (memory_.store == nullptr) ownSpills_ = std::make_unique<HeldSpills>();
    spills_ = memory_.store != nullptr ? memory_.store : ownSpills_.get();
    spillShare_ = std::max((room - used) / threads_, kLeastShare);
  }
  return held;
}

const JoinStep& Query::spillStep(std::size_t s, const Operand& right, std::size_t width,
                                 const Pairing& pairing) {
  auto& none = unheld_[right.block];
  if (!none) none = std::make_unique<RowMatrix>(RowMatrix::ofLines(right.attributes.size(), {}, 0));
  const JoinStep& step = cache_.get(width, pairing, *none);
  const std::uint64_t cost = heldCost(*right.block, right.attributes.size());
  const std::size_t partitions = pairing.rightKeys.empty()
                                     ? 1
                                     : static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                           (cost + spillShare_ - 1) / spillShare_, 1, kMostPartitions));
  // The rows are checked the first time they are read, as a held
  // operand's are.
  showPhase("partitioning " + quoted(right.block->name) + " for step " + std::to_string(s + 1));
  std::optional<RowWatch> watch = watchRows(right);
  ShortRows again;
  auto parted = std::make_unique<SpilledRight>(file_, right, input_, pairing.rightKeys, partitions, *spills_,
                                               rowLimit_, watch ? &*watch : nullptr,
                                               watch ? shortRows_ : again, slices_.chunk, threads_);
  showPhase("");
  spilling_.emplace(s, SpillingStep{pairing, width, std::move(parted), spillShare_});
  return step;
}

}  // namespace natjoin
