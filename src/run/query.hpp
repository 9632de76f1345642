#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/block_checks.hpp"
#include "checks/operand.hpp"
#include "checks/row_check.hpp"
#include "checks/short_rows.hpp"
#include "checks/warnings.hpp"
#include "exec/progress.hpp"
#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/row_chunks.hpp"
#include "format/slices.hpp"
#include "io/spill_store.hpp"
#include "join/attributes.hpp"
#include "join/join_step.hpp"
#include "join/row_matrix.hpp"
#include "plan/catalog.hpp"
#include "plan/memory_plan.hpp"
#include "run/stage_plan.hpp"
#include "store/spilled_right.hpp"

namespace natjoin {

// What the pipeline hands its consumer with each group of result rows: the
// row that every row of the group begins with, the first table's row
// combined with a match of every step but the last.
struct LeftRow {
  // The first table's values as they stand in their line, commas between.
  std::string_view firstText;
  // path[s]: the right row of step s that the row was combined with, or
  // kNone for a step that keeps nothing (see StagePlan).
  std::span<const std::uint32_t> path;
};

// A run of consecutive steps that the pipeline takes in one pass: from the
// first table's rows, or from the result of a spilling step (one whose
// right operand is not held; see SpilledSteps), up to the next spilling
// step or the end. A query that holds every right operand is one segment.
struct Segment {
  // Its rows are those of stage `from`: the first table's (0), or the
  // result of step from - 1 (counted from 0). It runs steps [from, to);
  // step `to` spills, unless `to` is the step count: the last segment,
  // whose rows are written.
  std::size_t from = 0;
  std::size_t to = 0;
  std::size_t width = 0;  // values of each of its rows
  std::vector<StagePlan> stages;
};

// How much memory the right operands that a query holds may take, and
// where a step whose right operand does not fit keeps its rows.
struct MemoryBudget {
  std::uint64_t bytes = memory_plan::kUnlimited;
  // Null: spill files are held in memory (see HeldSpills).
  SpillStore* store = nullptr;
  // Where a run that spills says what it does, when given.
  Progress* progress = nullptr;
};

// A spilling step: its right operand parted on disk by the pairing's keys.
struct SpillingStep {
  Pairing pairing;
  std::size_t leftWidth = 0;
  std::unique_ptr<SpilledRight> right;
  // What one partition's chunk of right rows may take while it is joined.
  std::uint64_t share = 0;
};

// A query over one input: the plan built on the catalog of its blocks,
// with every name looked up and checked, once, and then only read. It runs
// once the checks that need the first table's rows are made
// (CheckedQuery).
//
// Evaluation is a pipeline: every right operand is a table of the input, so
// each is split and hashed once up front, and the rows of the first table
// stream through all the join steps in order, a batch at a time at each
// step (BatchedSteps, planned by planStages). No intermediate or final
// result is ever held, nor the first table: its rows are read from the
// input a chunk at a time whenever they are walked. Memory is the right
// operands' text, matrices and indexes, and batches of bounded size,
// whatever the size of the first table or of the result. A left-deep
// nested loop gives its rows in exactly this order.
class Query {
 public:
  // A table holds at most INT32_MAX rows, and so does a result.
  static constexpr std::uint64_t kRowLimit = std::numeric_limits<std::int32_t>::max();

  // Reads the input's blocks, a buffer at a time unless it is held, keeps
  // the text of the tables that are right operands, and checks the query
  // line and every table it names, by its header and, for the right
  // operands, every row: the names must be present, headers must declare
  // as many attributes as they list, rows must hold at least that many
  // values (extra values are ignored). Throws Error naming the file
  // (`file`) and line. Collects the warnings about the same tables and
  // steps (see warnings.hpp). The input must outlive the query. The right
  // operands are split and indexed on `threads` threads, with the outcome
  // of one, and the query runs on as many.
  //
  // Right operands are held, the smaller first, while their estimated cost
  // fits `memory`; each step of one that does not is a spilling step, whose
  // right operand is parted into spill files here, as it is checked.
  Query(std::string file, const ByteSource& input, std::uint64_t rowLimit = kRowLimit, unsigned threads = 1,
        Slices slices = {}, MemoryBudget memory = {});
  // The same over text held in memory, which must outlive the query.
  Query(std::string file, std::string_view text, std::uint64_t rowLimit = kRowLimit, unsigned threads = 1,
        Slices slices = {}, MemoryBudget memory = {});
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  std::size_t firstRowCount() const { return first_->block->rowCount; }
  // The value lines of the first table, a chunk at a time.
  RowChunks firstRows() const { return RowChunks(file_, *first_->block, input_, slices_.chunk); }
  // The first table's value lines, in bytes.
  std::uint64_t firstBytes() const { return first_->block->bodySize; }

  // The input, which the output begins with, and the line end of what
  // follows it: that of the input's first line.
  const ByteSource& input() const { return input_; }
  std::string_view lineEnd() const { return catalog_.lineEnd(); }

  const std::string& file() const { return file_; }
  const Operand& first() const { return *first_; }
  std::size_t stepCount() const { return steps_.size(); }
  const JoinStep& step(std::size_t s) const { return *steps_[s]; }
  std::span<const JoinStep* const> steps() const { return steps_; }
  // The right operand of step s.
  const Operand& right(std::size_t s) const { return *rights_[s]; }
  // The result's attributes: the first table's, then each step's kept ones.
  const AttributeList& resultAttributes() const { return result_; }
  // The warnings found as the query was built: all but those about the
  // first table's rows (see CheckedQuery).
  const Warnings& warnings() const { return warnings_; }
  const NamedTables& namedTables() const { return named_; }
  // Whether the first table's rows were watched for warnings as a step's
  // right operand.
  bool firstRowsWatched() const { return watched_.contains(first_->block); }
  std::uint64_t rowLimit() const { return rowLimit_; }
  unsigned threads() const { return threads_; }
  const Slices& slices() const { return slices_; }
  // Whether the first table or a step's result might hold more rows than
  // the limit, by the most that each step can give a row; from `rows` rows
  // of stage `from` on, through the steps after it.
  bool mightPassRowLimit() const { return mightPassRowLimit(firstRowCount(), 0); }
  bool mightPassRowLimit(std::uint64_t rows, std::size_t from) const;

  // The segments of the pipeline, in order; the last one's rows are
  // written.
  const std::vector<Segment>& segments() const { return segments_; }
  const Segment& lastSegment() const { return segments_.back(); }
  // Whether step s spills, and how.
  bool spills(std::size_t s) const { return spilling_.contains(s); }
  const SpillingStep& spillingStep(std::size_t s) const { return spilling_.at(s); }
  // The right operand of spilling step s, parted on disk, handed out once:
  // the run that joins it releases its files as soon as the step is done.
  // Throws std::logic_error when it was taken before: a query whose steps
  // spill runs once.
  std::unique_ptr<SpilledRight> takeSpilledRight(std::size_t s);
  // Where the spill files are; only for a query with a spilling step.
  SpillStore& spillStore() { return *spills_; }
  const SpillStore& spillStore() const { return *spills_; }
  // Tells the progress shown, when there is one, what the run does.
  void showPhase(std::string text) const {
    if (memory_.progress != nullptr) memory_.progress->setPhase(std::move(text));
  }

 private:
  // Runs it, once the checks that need the first table's rows are made.
  friend class CheckedQuery;
  friend class SpilledSteps;
  // The pipeline (pipeline.hpp) over rows of a segment; see
  // CheckedQuery::runRows. Counts every stage, those outside the segment
  // as 0.
  template <typename Consumer>
  std::vector<std::uint64_t> runRows(Consumer& consumer, std::string_view rows, RowFindings* findings,
                                     const Segment& segment) const;

  void lookUp();
  [[noreturn]] void tooManyRows(std::size_t stage) const;
  // Throws the Error for memory that ran out as the table was held.
  [[noreturn]] void outOfMemory(const TableBlock& block) const;
  // Throws the errors of the names that no table bears and of the named
  // tables' headers that cannot be read, all of them, if there are any.
  void checkNamesAndHeaders(const std::vector<Error>& unknown, const std::vector<const TableBlock*>& named);
  const Operand& operandOf(const TableBlock& block);
  const RowMatrix& rowsOf(const Operand& operand);
  const RowMatrix& firstRightRows(const Operand& right, const Pairing& pairing);
  // Which right operands are held: the smaller first, while they fit.
  std::set<const TableBlock*> chooseHeld(std::span<const TableBlock* const> rights);
  // Step s of the query, whose right operand is not held, at left width
  // `width`.
  const JoinStep& spillStep(std::size_t s, const Operand& right, std::size_t width, const Pairing& pairing);
  // A watch over the operand's rows the first time they are read; nothing
  // after that.
  std::optional<RowWatch> watchRows(const Operand& operand);

  std::string file_;
  std::unique_ptr<HeldText> ownText_;  // the input, when the query was given text
  const ByteSource& input_;
  std::uint64_t rowLimit_;
  unsigned threads_;
  Slices slices_;
  Catalog catalog_;
  Warnings warnings_;
  // The named tables whose rows have been watched for warnings: each once,
  // however often its rows are read.
  std::set<const TableBlock*> watched_;
  NamedTables named_;
  // Each named table is checked, split and hashed once, however often the
  // query names it. Nodes of a map stay where they are.
  std::map<const TableBlock*, Operand> operands_;
  std::map<const TableBlock*, std::unique_ptr<RowMatrix>> matrices_;
  std::unique_ptr<RowMatrix> filtered_;  // the first step's right rows, after a semi-join
  // The right operands' rows with too few values, all reported at once
  // with the first table's.
  ShortRows shortRows_;
  StepCache cache_;
  const Operand* first_ = nullptr;
  std::vector<const JoinStep*> steps_;
  std::vector<const Operand*> rights_;  // rights_[s] is the right operand of step s
  MemoryBudget memory_;
  std::unique_ptr<SpillStore> ownSpills_;  // where no store was given
  SpillStore* spills_ = nullptr;
  std::uint64_t spillShare_ = 0;  // see SpillingStep::share
  // An empty matrix for each table whose steps spill: their JoinSteps, over
  // it, give the steps' shape; the rows are joined a partition at a time.
  std::map<const TableBlock*, std::unique_ptr<RowMatrix>> unheld_;
  std::map<std::size_t, SpillingStep> spilling_;  // by step
  std::vector<Segment> segments_;
  AttributeList result_;
};

}  // namespace natjoin
