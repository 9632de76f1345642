#include "run/run.hpp"

#include <type_traits>
#include <utility>

#include "findings/problems.hpp"
#include "errors/diagnostics.hpp"
#include "exec/ordered_stretches.hpp"
#include "query/result_rows.hpp"
#include "query/row_counter.hpp"

namespace natjoin {

// What the type says: moved, never copied or assigned.
static_assert(std::is_move_constructible_v<Run> && !std::is_copy_constructible_v<Run> &&
              !std::is_move_assignable_v<Run>);

Run::Run(Query& query, FirstRows firstRows)
    : query_(query), warnings_(std::make_unique<Warnings>(query.warnings())) {
  const bool spills = query.segments().size() > 1;
  // Only when a count might pass the limit are the real counts taken.
  const bool counted = !spills && query.mightPassRowLimit();
  if (firstRows == FirstRows::AsRun && !counted && !spills) {
    rowCheck_.emplace(query.origins(), query.first(), watchedTables(), *warnings_);
    return;
  }
  // What fails here is reported with every warning found before it.
  reportingWith(*warnings_, [&] {
    checkFirstRows();
    if (spills) {
      spilled_ = std::make_unique<SpilledSteps>(query, query.threads());
      if (query.mightPassRowLimit(spilled_->lastRowCount(), query.lastSegment().from)) count();
      return;
    }
    if (counted) count();
  });
}

const NamedTables* Run::watchedTables() const {
  // The first table's rows are watched for warnings unless a step has read
  // them as a right operand already.
  return query_.firstRowsWatched() ? nullptr : &query_.namedTables();
}

void Run::checkFirstRows() {
  checkRows(query_.origins(), query_.first(), query_.firstRows(), query_.slices().largestStretch,
            query_.firstRowCount(), watchedTables(), *warnings_, query_.threads());
}

void Run::checkFirstRowsNow() {
  if (!rowCheck_ || rowCheck_->finished()) return;
  rowCheck_.reset();
  checkFirstRows();
}

void Run::raiseShortRows() const {
  // With every warning about the rows, which the pass did not all see.
  Warnings found(query_.warnings());
  reportingWith(found, [&] {
    checkRows(query_.origins(), query_.first(), query_.firstRows(), query_.slices().largestStretch,
              query_.firstRowCount(), watchedTables(), found, query_.threads());
  });
  // The pass saw a short row that the check does not.
  throw changedWhileRead(query_.file());
}

Warnings Run::warnOfEmptySteps(const std::vector<std::uint64_t>& counts) {
  Warnings found(query_.origins());
  if (std::exchange(emptyStepsLooked_, true)) return found;
  const Plan& plan = query_.plan();
  for (std::size_t s = 0; s < plan.stepCount() && s + 1 < counts.size(); ++s) {
    if (counts[s] == 0) break;
    if (counts[s + 1] != 0) continue;
    // Later steps are reached by no row.
    const Pairing& pairing = plan.step(s).pairing;
    for (std::size_t k = 0; k < pairing.leftKeys.size(); ++k) {
      const KeyColumn right{&plan.right(s), pairing.rightKeys[k]};
      if (warnSpacedKey(query_.file(), query_.input(), s + 1, plan.resultColumn(pairing.leftKeys[k]), right,
                        found))
        break;
    }
    break;
  }
  warnings_->absorb(found);
  return found;
}

std::vector<std::uint64_t> Run::count() {
  checkFirstRowsNow();
  const RowCounter counter(lastStepOf(query_, query_.lastSegment()));
  // Each stretch's counts, added up in the order of the rows.
  struct CountDrain {
    StageCounts counts;
    void append(std::string_view) {}
    void stretchDone(std::size_t, std::vector<std::uint64_t>&& c) { counts.add(c); }
  } drain{StageCounts(query_)};
  auto makeWorker = [&](auto&) { return [&](std::string_view rows) { return runRows(counter, rows); }; };
  SegmentRows chunks = lastRows();
  runInOrder([&] { return chunks.next(); },
             stretchSizeFor(lastBytes(), query_.threads(), query_.slices().largestStretch), query_.threads(),
             makeWorker, drain, [] {});
  completeCounts(drain.counts);
  return std::move(drain.counts).take();
}

}  // namespace natjoin
