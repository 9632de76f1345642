#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "row_checks/row_check.hpp"
#include "findings/warnings.hpp"
#include "query/pipeline.hpp"
#include "query/query.hpp"
#include "query/stage_counts.hpp"
#include "run/spilled_steps.hpp"

namespace natjoin {

// One execution of a query: the checks that need the first table's rows
// are made, or are left to the pass that runs it, which makes them as it
// goes. What runs a query takes one, so that no row goes out of a query
// whose rows are unchecked. Its state says which (state()): run() and
// count() make the checks left to a pass before they run, so that no call
// order gives a crash or a wrong diagnostic. Move-only. Every error, and every warning, comes before the
// first byte of output: the caller writes nothing of the run before it has
// one, or, where the first table's rows are checked as they are written,
// before that pass is over and its output can no longer be taken back.
class Run {
 public:
  // Where the first table's rows are checked.
  enum class FirstRows {
    Before,  // by the constructor
    AsRun,   // by the pass that runs it, where that pass can be taken back
  };

  // The checks that need the first table's rows: each holds its declared
  // count of values, and no count of rows (the first table's, each step's)
  // passes the row limit. When the counts might pass it, they are taken
  // here, in a pass that produces nothing, and the rows are checked here
  // whatever `firstRows` says: that pass needs rows known to be whole.
  // With FirstRows::AsRun they are otherwise left to the pass that runs
  // the query, which spares a read of the first table: it hands each
  // stretch's findings to runRows() and absorbs them in row order through
  // rowCheck(), and after the last calls its finish(). Throws Error. The
  // query must outlive this.
  //
  // A query with spilling steps has its first table's rows checked here
  // whatever `firstRows` says, and then runs every segment but the last
  // (SpilledSteps), which takes its spilled right operands: such a query
  // is checked and run once, and a second Run over it throws
  // std::logic_error. What is left to run, and what the methods below run,
  // is its last segment, from the rows that lastRows() gives.
  explicit Run(Query& query, FirstRows firstRows = FirstRows::Before);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  Run(Run&&) = default;
  // It runs one query: it is never made to run another.
  Run& operator=(Run&&) = delete;

  enum class State {
    RowsLeftToPass,  // the first table's rows are checked by the pass that runs it (rowCheck())
    Checked,         // every check is made
  };
  State state() const { return rowCheck_ && !rowCheck_->finished() ? State::RowsLeftToPass : State::Checked; }

  const Query& query() const { return query_; }
  // The check the pass that runs the query makes of the first table's
  // rows; null when they were checked here, or by run() or count() before
  // a pass finished it.
  RowCheck* rowCheck() { return rowCheck_ ? &*rowCheck_ : nullptr; }
  // Every warning about the input: the query's and those about the first
  // table's rows, complete once their check is over.
  const Warnings& warnings() const { return *warnings_; }

  // The rows the last segment runs from (see Query::segments), started
  // over at each call; their bytes.
  SegmentRows lastRows() const { return spilled_ ? spilled_->lastRows() : SegmentRows(query_.firstRows()); }
  std::uint64_t lastBytes() const { return spilled_ ? spilled_->lastBytes() : query_.firstBytes(); }
  // Sets the counts of the stages before the last segment in counts that
  // running it gave.
  void completeCounts(StageCounts& counts) const {
    if (!spilled_) return;
    for (std::size_t stage = 0; stage <= query_.lastSegment().from; ++stage)
      counts.set(stage, spilled_->counts()[stage]);
  }
  // What the spilling steps did; nothing for a query without one.
  const SpilledSteps* spilled() const { return spilled_.get(); }

  // Hands every group of result rows to the consumer, in result order (see
  // pipeline.hpp). Returns the row count of the first table and then of
  // each step's result. Where the first table's rows were left to the pass
  // (rowCheck()), they are checked first, by a pass of their own, and
  // rowCheck() is null from then on.
  template <typename Consumer>
  std::vector<std::uint64_t> run(Consumer& consumer);
  // The same for some of the first table's rows: `rows` is a stretch of
  // them that begins at the start of a line and ends after a line end (or
  // at the end of the table). Running every stretch of a split of the
  // table, in order, gives run()'s groups in run()'s order, and counts that
  // add up to run()'s (each call checks the row limit on its own counts
  // only). Safe to call from several threads at once. Throws Error when a
  // row holds fewer values than the check found: the input has changed.
  // With findings (from rowCheck()), every row is shown to them instead,
  // and a short row ends the stretch there.
  template <typename Consumer>
  std::vector<std::uint64_t> runRows(Consumer& consumer, std::string_view rows,
                                     RowFindings* findings = nullptr) const {
    return query_.runRows(consumer, rows, findings, query_.lastSegment());
  }
  // After a pass that runs the query stopped at a short row of the first
  // table (rowCheck()->foundShortRow()): throws the Error that lists every
  // short row of it, which takes a check of its own.
  [[noreturn]] void raiseShortRows() const;
  // Given the counts of a run of it, warns of the first step that gives no
  // rows of those that reach it, where its key values match once the spaces
  // around them are stripped (see warnSpacedKey): the check costs nothing
  // until a step is known to give no rows. Adds them to warnings() and
  // returns them; only the first call looks.
  Warnings warnOfEmptySteps(const std::vector<std::uint64_t>& counts);
  // The counts alone, without producing any row, taken on the query's
  // threads (see runInOrder). Throws Error for a count that passes the row
  // limit. Checks the first table's rows first as run() does.
  std::vector<std::uint64_t> count();

 private:
  // Makes the checks of the first table's rows that were left to the pass
  // that runs the query, where they were: run() and count() are passes
  // that do not make them.
  void checkFirstRowsNow();
  // The check of the first table's rows in a pass of its own, into the
  // warnings; those of the tables it names are watched unless a step read
  // them already.
  void checkFirstRows();
  const NamedTables* watchedTables() const;

  const Query& query_;
  // Stays put: the row check adds to it.
  std::unique_ptr<Warnings> warnings_;
  std::optional<RowCheck> rowCheck_;
  std::unique_ptr<SpilledSteps> spilled_;
  bool emptyStepsLooked_ = false;
};

template <typename Consumer>
std::vector<std::uint64_t> Run::run(Consumer& consumer) {
  checkFirstRowsNow();
  StageCounts counts(query_);
  SegmentRows chunks = lastRows();
  while (const auto chunk = chunks.next()) counts.add(runRows(consumer, chunk->text));
  completeCounts(counts);
  return std::move(counts).take();
}

}  // namespace natjoin
