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

#include "exec/progress.hpp"
#include "findings/warnings.hpp"
#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/row_chunks.hpp"
#include "format/slices.hpp"
#include "join/attributes.hpp"
#include "join/join_step.hpp"
#include "memory/memory_plan.hpp"
#include "plan/catalog.hpp"
#include "plan/plan.hpp"
#include "query/stage_plan.hpp"
#include "row_checks/row_check.hpp"
#include "store/spilled_right.hpp"
#include "store/store.hpp"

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

// A segment of the plan (see SegmentBounds) with the stages that the
// pipeline runs it in.
struct Segment : SegmentBounds {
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

// A query over one input: the catalog of its blocks, the plan built on it
// (Plan: every name looked up and checked, once, and then only read), and
// the store of its right operands' rows (Store). It runs once the checks
// that need the first table's rows are made (Run).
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
  // right operand is parted into spill files here, as it is checked (see
  // Plan and Store).
  Query(LineOrigins file, const ByteSource& input, std::uint64_t rowLimit = kRowLimit, unsigned threads = 1,
        Slices slices = {}, MemoryBudget memory = {});
  // The same over text held in memory, which must outlive the query.
  Query(LineOrigins file, std::string_view text, std::uint64_t rowLimit = kRowLimit, unsigned threads = 1,
        Slices slices = {}, MemoryBudget memory = {});
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  const Plan& plan() const { return plan_; }
  std::size_t firstRowCount() const { return first().block->rowCount; }
  // The value lines of the first table, a chunk at a time.
  RowChunks firstRows() const { return RowChunks(file_.file(), *first().block, input_, slices_.chunk); }
  // The first table's value lines, in bytes.
  std::uint64_t firstBytes() const { return first().block->bodySize; }

  // The input, which the output begins with, and the line end of what
  // follows it: that of the input's first line.
  const ByteSource& input() const { return input_; }
  std::string_view lineEnd() const { return catalog_.lineEnd(); }

  const std::string& file() const { return file_.file(); }
  const LineOrigins& origins() const { return file_; }
  const Operand& first() const { return plan_.first(); }
  std::size_t stepCount() const { return plan_.stepCount(); }
  // The shape of step s, held or spilled (see Store::shape).
  const JoinStep& shape(std::size_t s) const { return store_.shape(s); }
  // The steps of a segment, each held (see Store::heldSteps).
  std::span<const JoinStep* const> heldSteps(const SegmentBounds& segment) const {
    return store_.heldSteps(segment.from, segment.to);
  }
  // The right operand of step s.
  const Operand& right(std::size_t s) const { return plan_.right(s); }
  // The result's attributes: the first table's, then each step's kept ones.
  const AttributeList& resultAttributes() const { return plan_.resultAttributes(); }
  // The warnings found as the query was built: all but those about the
  // first table's rows (see Run).
  const Warnings& warnings() const { return warnings_; }
  const NamedTables& namedTables() const { return plan_.namedTables(); }
  // Whether the first table's rows were watched for warnings as a step's
  // right operand.
  bool firstRowsWatched() const { return store_.watched(first().block); }
  std::uint64_t rowLimit() const { return rowLimit_; }
  unsigned threads() const { return threads_; }
  const Slices& slices() const { return slices_; }
  // Whether the first table or a step's result might hold more rows than
  // the limit, by the most that each step can give a row; from `rows` rows
  // of stage `from` on, through the steps after it.
  bool mightPassRowLimit() const { return mightPassRowLimit(firstRowCount(), 0); }
  bool mightPassRowLimit(std::uint64_t rows, std::size_t from) const;
  // Throws the Error of a count past the row limit at `stage` (0: the
  // first table; s + 1: the result of step s).
  [[noreturn]] void tooManyRows(std::size_t stage) const;

  // The segments of the pipeline, in order; the last one's rows are
  // written.
  const std::vector<Segment>& segments() const { return segments_; }
  const Segment& lastSegment() const { return segments_.back(); }
  // Whether step s spills, and how.
  bool spills(std::size_t s) const { return plan_.step(s).placement == Placement::Spilled; }
  const StepPlan& spillingStep(std::size_t s) const { return plan_.step(s); }
  // The right operand of spilling step s, parted on disk, handed out once
  // (see Store::takeSpilled): a query whose steps spill runs once.
  std::unique_ptr<SpilledRight> takeSpilledRight(std::size_t s) { return store_.takeSpilled(s); }
  // Where the spill files are; only for a query with a spilling step.
  SpillStore& spillStore() { return store_.spillStore(); }
  const SpillStore& spillStore() const { return store_.spillStore(); }
  // Tells the progress shown, when there is one, what the run does.
  void showPhase(std::string text) const {
    if (memory_.progress != nullptr) memory_.progress->setPhase(std::move(text));
  }

  // The pipeline (pipeline.hpp) over rows of a segment; see
  // Run::runRows, which runs it once the first table's rows are
  // checked. Counts every stage, those outside the segment as 0.
  template <typename Consumer>
  std::vector<std::uint64_t> runRows(Consumer& consumer, std::string_view rows, RowFindings* findings,
                                     const Segment& segment) const;

 private:
  // Plans the stages of each segment, once the store has made the steps.
  void planSegments();

  LineOrigins file_;
  std::unique_ptr<HeldText> ownText_;  // the input, when the query was given text
  const ByteSource& input_;
  std::uint64_t rowLimit_;
  unsigned threads_;
  Slices slices_;
  MemoryBudget memory_;
  Catalog catalog_;
  Plan plan_;
  Store store_;
  Warnings warnings_;  // the plan's, then the store's
  std::vector<Segment> segments_;
};

}  // namespace natjoin
