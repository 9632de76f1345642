/*
 * Prepares the right operands of a join plan, so that the joins run over rows already checked.
 * Construction works in a fixed order: report the plan's problems, pick a spill store if a step
 * needs one, load the held tables through the catalog, then make one JoinStep per plan step. A
 * held step lies over rows in memory; a spilling one lies over an empty matrix, with its real rows
 * parted into spill files. Short rows gather in one shared list and are thrown together at the
 * end, and a shared set of watched tables keeps a table that is read twice from giving its
 * warnings twice.
 */
#include "store/store.hpp"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "checks/block_checks.hpp"
#include "errors/diagnostics.hpp"
#include "findings/problems.hpp"
#include "format/row_chunks.hpp"
#include "memory/memory_plan.hpp"
#include "row_checks/row_check.hpp"
#include "store/held_rows.hpp"
#include "store/key_filter.hpp"

namespace natjoin {

// Starts from the plan's warnings, so that those found in the rows come after them. The cache is
// built before the body raises in_.threads, hence its own max(): 0 threads becomes 1 in both
// places.
Store::Store(const Plan& plan, Catalog& catalog, const StoreInput& in)
    : in_(in), warnings_(plan.warnings()), cache_(std::max(in.threads, 1U)) {
  in_.threads = std::max(in_.threads, 1U);
  if (const ErrorList* problems = plan.problems()) reportWithRows(plan, *problems);
  // One spill store serves the whole plan, so the search stops at the first step that spills. This
  // has to come before makeSteps(), which dereferences spills_ for such a step.
  for (const StepPlan& step : plan.steps()) {
    if (step.placement != Placement::Spilled) continue;
    if (in_.spills == nullptr) ownSpills_ = std::make_unique<HeldSpills>();
    spills_ = in_.spills != nullptr ? in_.spills : ownSpills_.get();
    break;
  }
  holdRightOperands(plan, catalog);
  makeSteps(plan);
  showPhase("");
  // Tested after the last step is made, so that one run lists the short rows of several operands
  // instead of stopping at the first bad table.
  if (shortRows_.empty()) return;
  // Reported with the first table's, unless a step read that table too.
  const Operand& first = plan.first();
  if (!matrices_.contains(first.block)) checkRowsOf(first, plan.namedTables());
  throw Problems(shortRows_.list(in_.file), warnings_);
}

// Streams the rows through the checks chunk by chunk and keeps no matrix. The insert both marks
// the table and tells whether it was marked before; if it was, `named` goes in as null, while
// short rows are still collected.
void Store::checkRowsOf(const Operand& operand, const NamedTables& named) {
  const bool watched = !watched_.insert(operand.block).second;
  checkRows(in_.file, operand, RowChunks(in_.file.file(), *operand.block, in_.input, in_.slices.chunk),
            in_.slices.largestStretch, operand.block->rowCount, watched ? nullptr : &named, warnings_,
            in_.threads, &shortRows_);
}

void Store::reportWithRows(const Plan& plan, const ErrorList& problems) {
  // The rows of every named table that can be read are checked all the
  // same: one run reports what is wrong in them with the names and
  // headers that failed.
  for (const Operand* operand : plan.checkedTables()) checkRowsOf(*operand, plan.namedTables());
  // The plan's own list is const, so the short rows are added to a copy.
  ErrorList all = problems;
  if (!shortRows_.empty()) all.add(shortRows_.list(in_.file));
  throw Problems(std::move(all), warnings_);
}

void Store::holdRightOperands(const Plan& plan, Catalog& catalog) {
  std::vector<const TableBlock*> toHold;
  for (const Operand* operand : plan.held()) toHold.push_back(operand->block);
  // Past this line `largest` can be dereferenced: for an empty list max_element would return
  // end().
  if (toHold.empty()) return;
  // The largest is blamed, when memory runs out as several are read at
  // once.
  const auto largest =
      std::max_element(toHold.begin(), toHold.end(),
                       [](const TableBlock* a, const TableBlock* b) { return a->bodySize < b->bodySize; });
  std::string names;
  for (const TableBlock* block : toHold) names += (names.empty() ? "" : ", ") + quoted(block->name);
  showPhase("holding and indexing " + names);
  // Each step meets about as many probes as the first table has rows:
  // every one of them probes the first.
  try {
    catalog.hold(toHold, in_.threads, plan.first().block->rowCount);
  } catch (const std::bad_alloc&) {
    outOfMemory(plan, **largest);
  }
}

void Store::makeSteps(const Plan& plan) {
  steps_.reserve(plan.stepCount());
  for (std::size_t s = 0; s < plan.stepCount(); ++s) {
    const StepPlan& step = plan.step(s);
    // held_ and steps_ each grow by one entry per step, so the same index serves both; heldSteps()
    // relies on that.
    held_.push_back(step.placement != Placement::Spilled);
    try {
      if (step.placement == Placement::Spilled) {
        steps_.push_back(&spill(plan, s));
      } else {
        showPhase("holding and indexing " + quoted(step.right->block->name));
        // The first step's right rows may be filtered by the first table's
        // keys; later steps' left sides are only known as they run.
        const RowMatrix& rows = s == 0 ? firstRightRows(plan, step) : rowsOf(*step.right, plan.namedTables());
        steps_.push_back(&cache_.get(step.leftWidth, step.pairing, rows));
      }
    } catch (const std::bad_alloc&) {
      outOfMemory(plan, *step.right->block);
    }
  }
}

// Checks the whole range before giving out a span. Messages count steps from 1, so s = 0 reads as
// step 1, and at() throws std::out_of_range past the last step. The span views steps_, which does
// not grow after construction; from == to gives an empty one.
std::span<const JoinStep* const> Store::heldSteps(std::size_t from, std::size_t to) const {
  for (std::size_t s = from; s < to; ++s) {
    if (!held_.at(s)) {
      throw std::logic_error("step " + std::to_string(s + 1) +
                             " spills: its rows are joined a partition at a time, not held");
    }
  }
  return std::span<const JoinStep* const>(steps_).subspan(from, to - from);
}

std::unique_ptr<SpilledRight> Store::takeSpilled(std::size_t s) {
  // Moving the operand out leaves a null pointer under its step, which is how a second call is
  // recognised. A step that did not spill has no entry, and at() throws std::out_of_range.
  std::unique_ptr<SpilledRight>& right = spilled_.at(s);
  if (!right) {
    throw std::logic_error("the right operand of step " + std::to_string(s + 1) +
                           " was joined by an earlier run: a query whose steps spill runs once");
  }
  return std::move(right);
}

const RowMatrix& Store::rowsOf(const Operand& operand, const NamedTables& named) {
  // The first request makes a null entry and fills it; later steps that name the same table get
  // the matrix already made. If reading throws, the entry stays null. The map owns matrices by
  // pointer, so a returned reference stays good as other tables are added.
  auto& slot = matrices_[operand.block];
  if (!slot) {
    std::optional<RowWatch> watch = watchRows(operand, named);
    slot = std::make_unique<RowMatrix>(natjoin::rowsOf(in_.file, operand, in_.rowLimit,
                                                       watch ? &*watch : nullptr, nullptr, in_.threads,
                                                       in_.slices.section, &shortRows_));
  }
  return *slot;
}

const RowMatrix& Store::firstRightRows(const Plan& plan, const StepPlan& step) {
  // A semi-join when the first table is much smaller than a large right
  // operand: the right operand's rows that match none of the first table's
  // keys are never held.
  constexpr std::size_t kLargeRight = 100'000;
  const Operand& first = plan.first();
  const Operand& right = *step.right;
  const Pairing& pairing = step.pairing;
  const std::size_t leftRows = first.block->rowCount;
  const std::size_t rightRows = right.block->rowCount;
  // Without key columns there is nothing to filter by. The ratio includes its limit: against
  // 100,000 right rows, a first table of 12,500 rows gives 12,500 * 8 = 100,000 and is used as a
  // filter, while one of 12,501 gives 100,008 and the right rows are held whole.
  if (pairing.leftKeys.empty() || rightRows < kLargeRight || leftRows * 8 > rightRows)
    return rowsOf(right, plan.namedTables());
  const KeyFilter filter(RowChunks(in_.file.file(), *first.block, in_.input, in_.slices.chunk), leftRows,
                         pairing.leftKeys, pairing.rightKeys);
  std::optional<RowWatch> watch = watchRows(right, plan.namedTables());
  // Kept apart from matrices_: these rows were chosen by the first step's keys, and a later step
  // that names the same table needs the unfiltered ones from rowsOf().
  filtered_ =
      std::make_unique<RowMatrix>(natjoin::rowsOf(in_.file, right, in_.rowLimit, watch ? &*watch : nullptr,
                                                  &filter, 1, memory_plan::kSection, &shortRows_));
  return *filtered_;
}

const JoinStep& Store::spill(const Plan& plan, std::size_t s) {
  const StepPlan& planned = plan.step(s);
  const Operand& right = *planned.right;
  // The empty matrix has the operand's width, so that the step over it has the right shape. It is
  // owned here because the step outlives this call; steps that spill the same table share it.
  auto& none = unheld_[right.block];
  if (!none) none = std::make_unique<RowMatrix>(RowMatrix::ofLines(right.attributes.size(), {}, 0));
  const JoinStep& step = cache_.get(planned.leftWidth, planned.pairing, *none);
  // The rows are checked the first time they are read, as a held
  // operand's are.
  showPhase("partitioning " + quoted(right.block->name) + " for step " + std::to_string(s + 1));
  std::optional<RowWatch> watch = watchRows(right, plan.namedTables());
  // A throwaway list. Without a watch the table was read before and its short rows are already in
  // shortRows_, so a table parted for two steps lists them once.
  ShortRows again;
  spilled_.emplace(
      s, std::make_unique<SpilledRight>(in_.file, right, in_.input, planned.pairing.rightKeys,
                                        planned.partitions, *spills_, in_.rowLimit, watch ? &*watch : nullptr,
                                        watch ? shortRows_ : again, in_.slices.chunk, in_.threads));
  showPhase("");
  return step;
}

// Asking marks the table as watched, so call this only when its rows are about to be read: a
// second call gives nothing, even if the first watch went unused.
std::optional<RowWatch> Store::watchRows(const Operand& operand, const NamedTables& named) {
  if (!watched_.insert(operand.block).second) return std::nullopt;
  return std::optional<RowWatch>(std::in_place, operand, named, warnings_);
}

void Store::outOfMemory(const Plan& plan, const TableBlock& block) const {
  // Rounds up to whole MiB, so that a small table does not show as 0: 1 byte gives 1 MiB and
  // 1,572,864 bytes give 2.
  const auto mib = [](std::uint64_t bytes) { return grouped((bytes + (1 << 20) - 1) >> 20) + " MiB"; };
  const Error at =
      errorAt(in_.file, block.headerLine,
              "out of memory holding table " + quoted(block.name) + " (" + plural(block.rowCount, "row") +
                  ", " + mib(block.bodySize) + " of text) within " +
                  (plan.budget() == memory_plan::kUnlimited ? "no memory budget"
                                                            : "a memory budget of " + mib(plan.budget())),
              block.header);
  // The hint goes after the notes that errorAt() made, in a second Error with the same message.
  std::vector<std::string> notes = at.notes();
  notes.push_back("  with a smaller budget (-S), natjoin joins the tables that do not fit it from disk");
  throw Error(at.what(), std::move(notes));
}

}  // namespace natjoin
