#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "checks/block_checks.hpp"
#include "errors/error_list.hpp"
#include "errors/line_origins.hpp"
#include "exec/progress.hpp"
#include "findings/warnings.hpp"
#include "format/byte_source.hpp"
#include "format/slices.hpp"
#include "join/join_step.hpp"
#include "join/row_matrix.hpp"
#include "plan/catalog.hpp"
#include "plan/plan.hpp"
#include "row_checks/short_rows.hpp"
#include "spill/spill_store.hpp"
#include "store/spilled_right.hpp"

namespace natjoin {

// Where a store takes its rows from and how it may read them.
struct StoreInput {
  const LineOrigins& file;  // names the input and its lines in messages
  const ByteSource& input;
  std::uint64_t rowLimit = 0;
  unsigned threads = 1;
  Slices slices;
  // Where spilled right operands are parted; null: in memory (HeldSpills).
  SpillStore* spills = nullptr;
  // Where what the store does is shown, when given.
  Progress* progress = nullptr;
};

// The one owner of a query's row memory: the right operands of its plan,
// each held (split, indexed, a JoinStep over its rows) or parted on disk
// for a step that spills. Every right row is whole once it is made: the
// constructor throws Problems listing every short row of the right
// operands (and of the first table, unless a step read that one), before
// any of them is joined, with the warnings found so far. For a plan with
// problems, it throws them, with the short rows of every named table that
// can be read. The first table's rows are never held.
class Store {
 public:
  // Holds and parts the plan's right operands, reading the catalog's
  // input; the plan, the catalog and `in`'s input must outlive the store.
  // Throws Error, for memory that runs out as a table is held too.
  Store(const Plan& plan, Catalog& catalog, const StoreInput& in);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The shape of step s (its pairs, its kept values, its probe), held or
  // spilled: where it spills, the step is over no rows and matches none.
  const JoinStep& shape(std::size_t s) const { return *steps_[s]; }
  // Steps from..to-1, each over its right rows in memory. Throws
  // std::logic_error when one of them spills: its rows are joined a
  // partition at a time, never through a held step.
  std::span<const JoinStep* const> heldSteps(std::size_t from, std::size_t to) const;
  const JoinStep& heldStep(std::size_t s) const { return *heldSteps(s, s + 1).front(); }
  // The right operand of spilling step s, parted on disk, handed out once:
  // the run that joins it releases its files as soon as the step is done.
  // Throws std::logic_error when it was taken before.
  std::unique_ptr<SpilledRight> takeSpilled(std::size_t s);
  // Where the spill files are; only for a plan with a spilling step.
  SpillStore& spillStore() { return *spills_; }
  const SpillStore& spillStore() const { return *spills_; }
  // The plan's warnings, then those about the right operands' rows.
  const Warnings& warnings() const { return warnings_; }
  // Whether the rows of this table were watched for warnings as a right
  // operand's.
  bool watched(const TableBlock* block) const { return watched_.contains(block); }

 private:
  // Checks every row of the operand, into the short rows and, the first
  // time its rows are read, the warnings.
  void checkRowsOf(const Operand& operand, const NamedTables& named);
  // Throws the plan's problems with the short rows of every named table
  // that can be read, and the warnings.
  [[noreturn]] void reportWithRows(const Plan& plan, const ErrorList& problems);
  void holdRightOperands(const Plan& plan, Catalog& catalog);
  void makeSteps(const Plan& plan);
  const RowMatrix& rowsOf(const Operand& operand, const NamedTables& named);
  const RowMatrix& firstRightRows(const Plan& plan, const StepPlan& step);
  const JoinStep& spill(const Plan& plan, std::size_t s);
  [[noreturn]] void outOfMemory(const Plan& plan, const TableBlock& block) const;
  // A watch over the operand's rows the first time they are read; nothing
  // after that.
  std::optional<RowWatch> watchRows(const Operand& operand, const NamedTables& named);
  void showPhase(std::string text) const {
    if (in_.progress != nullptr) in_.progress->setPhase(std::move(text));
  }

  StoreInput in_;
  Warnings warnings_;
  // The named tables whose rows have been watched for warnings: each once,
  // however often its rows are read.
  std::set<const TableBlock*> watched_;
  // Each named table is split and hashed once, however often the query
  // names it.
  std::map<const TableBlock*, std::unique_ptr<RowMatrix>> matrices_;
  std::unique_ptr<RowMatrix> filtered_;  // the first step's right rows, after a semi-join
  // The right operands' rows with too few values, all reported at once
  // with the first table's.
  ShortRows shortRows_;
  StepCache cache_;
  std::unique_ptr<SpillStore> ownSpills_;  // where no store was given
  SpillStore* spills_ = nullptr;
  // An empty matrix for each table whose steps spill: their JoinSteps, over
  // it, give the steps' shape; the rows are joined a partition at a time.
  std::map<const TableBlock*, std::unique_ptr<RowMatrix>> unheld_;
  std::map<std::size_t, std::unique_ptr<SpilledRight>> spilled_;  // by step
  std::vector<const JoinStep*> steps_;
  std::vector<bool> held_;  // by step: whether its right rows are in memory
};

}  // namespace natjoin
