#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/block_checks.hpp"
#include "checks/operand.hpp"
#include "errors/error_list.hpp"
#include "errors/line_origins.hpp"
#include "findings/warnings.hpp"
#include "join/attributes.hpp"
#include "memory/memory_plan.hpp"
#include "plan/catalog.hpp"
#include "row_checks/spaced_keys.hpp"

namespace natjoin {

// Where a step's right operand is while the step runs.
enum class Placement {
  Held,     // in memory, split and indexed once
  Spilled,  // parted on disk by the pairing's keys, joined a partition at a time
};

// One join step, as planned: which table it joins, how its attributes pair
// with those of the rows that reach it, and where its right operand is.
struct StepPlan {
  const Operand* right = nullptr;  // into the plan's operands
  std::size_t leftWidth = 0;
  Pairing pairing;
  Placement placement = Placement::Held;
  // Spilled only: the partitions its right operand is parted into, and
  // what one partition's chunk of right rows may take while it is joined.
  std::size_t partitions = 0;
  std::uint64_t share = 0;

  std::size_t resultWidth() const { return leftWidth + pairing.kept.size(); }
  bool isCartesian() const { return pairing.leftKeys.empty(); }
};

// A run of consecutive steps that the pipeline takes in one pass: from the
// first table's rows, or from the result of a spilling step, up to the
// next spilling step or the end. Its rows are those of stage `from`: the
// first table's (0), or the result of step from - 1 (counted from 0). It
// runs steps [from, to); step `to` spills, unless `to` is the step count:
// the last segment, whose rows are written.
struct SegmentBounds {
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t width = 0;  // values of each of its rows
};

// A query over one input, planned: every name the query line gives is
// resolved to a table, every named table's header is valid, each step has
// its pairing and the place of its right operand, and the segments cover
// every step; or, where a name or a header failed, those errors
// (problems()) and no step. A value: it reads the catalog's scan of the
// input (names, headers, sizes), never a row, so it is made without
// threads or files, and it holds no row. Move-only.
class Plan {
 public:
  // Throws Error naming the file (`file`) and line for a query line that
  // names nothing or an empty name. Every name that no table bears and
  // every named header that cannot be read are its problems(), all at
  // once; the rows of the other named tables are then still to be checked,
  // so that a run reports them too. Collects the warnings about names,
  // headers and steps (see warnings.hpp); those about rows come as the
  // rows are read. Right operands are held, the
  // smaller first, while their estimated cost fits `budget` (see
  // memory_plan.hpp); the others spill, each chunk of a partition taking
  // its share of the rest on `threads` threads.
  Plan(const LineOrigins& file, const Catalog& catalog, std::uint64_t budget = memory_plan::kUnlimited,
       unsigned threads = 1);
  // Its steps point at its operands, which a move keeps where they are.
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  Plan(Plan&&) = default;
  Plan& operator=(Plan&&) = default;

  // The first table, and the right operand of step s.
  const Operand& first() const { return *first_; }
  const Operand& right(std::size_t s) const { return *steps_[s].right; }
  std::size_t stepCount() const { return steps_.size(); }
  const StepPlan& step(std::size_t s) const { return steps_[s]; }
  std::span<const StepPlan> steps() const { return steps_; }
  // In order; the last one's rows are written.
  const std::vector<SegmentBounds>& segments() const { return segments_; }
  // The result's attributes: the first table's, then each step's kept ones.
  const AttributeList& resultAttributes() const { return result_; }
  // The named table and column that position p of the result comes from.
  KeyColumn resultColumn(std::size_t p) const;
  // The tables the query names, by name.
  const NamedTables& namedTables() const { return named_; }
  // The right operands that are held, each once, in the order of the steps
  // that first name them.
  const std::vector<const Operand*>& held() const { return held_; }
  // The warnings about names, headers and steps.
  const Warnings& warnings() const { return warnings_; }
  // The errors of the names that no table bears and of the named headers
  // that cannot be read; null when there are none. A plan with problems
  // has no step, and no first table where the first name is unknown.
  const ErrorList* problems() const { return problems_ ? &*problems_ : nullptr; }
  // The named tables whose headers were read, each once, in file order.
  std::vector<const Operand*> checkedTables() const;
  // The budget it was planned for.
  std::uint64_t budget() const { return budget_; }

 private:
  std::vector<const TableBlock*> lookUpNames(const LineOrigins& file, const Catalog& catalog);
  void checkNamesAndHeaders(const LineOrigins& file, const std::vector<ErrorList::Entry>& unknown,
                            const std::vector<const TableBlock*>& named);
  const Operand& operandOf(const LineOrigins& file, const TableBlock& block);
  void placeRightOperands(std::span<const TableBlock* const> rights, unsigned threads);
  void planSteps(const std::vector<const TableBlock*>& named);

  std::uint64_t budget_;
  Warnings warnings_;
  std::optional<ErrorList> problems_;
  NamedTables named_;
  // Each named table is checked once, however often the query names it.
  // Nodes of a map stay where they are: steps point at them.
  std::map<const TableBlock*, Operand> operands_;
  std::map<const TableBlock*, Placement> placement_;
  std::uint64_t share_ = 0;
  const Operand* first_ = nullptr;
  std::vector<StepPlan> steps_;
  std::vector<const Operand*> held_;
  std::vector<SegmentBounds> segments_;
  AttributeList result_;
};

// The memory that holding `block` as a right operand of `width` values
// takes, as the plan estimates it before the block is read.
inline std::uint64_t heldCostOf(const TableBlock& block, std::size_t width) {
  return memory_plan::heldCost(block.bodySize, block.rowCount, block.longestRow, width);
}

}  // namespace natjoin
