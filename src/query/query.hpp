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

#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/row_chunks.hpp"
#include "format/stream_lines.hpp"
#include "join/attributes.hpp"
#include "join/join_step.hpp"
#include "join/large_allocator.hpp"
#include "join/row_matrix.hpp"
#include "query/block_checks.hpp"
#include "query/operand.hpp"
#include "query/row_check.hpp"
#include "query/warnings.hpp"

namespace natjoin {

// What the pipeline hands its consumer with each group of result rows.
struct LeftRow {
  // The first table's row combined with a match of every step but the
  // last: the values that every row of the group begins with.
  std::span<const std::string_view> values;
  // The first table's values as they stand in their line, commas between.
  std::string_view firstText;
  std::size_t firstWidth = 0;
  // How many leading values are the same views as in the previous group:
  // 0 or at least firstWidth. A consumer may keep what it derived from them.
  std::size_t unchanged = 0;
};

// A query over one input, read, looked up and checked, ready to run.
//
// Evaluation is a pipeline: every right operand is a table of the input, so
// each is split and hashed once up front, and the rows of the first table
// stream through all the join steps in order, depth first. No intermediate
// or final result is ever held, nor the first table: its rows are read
// from the input a chunk at a time whenever they are walked. Memory is the
// right operands' text, matrices and indexes, whatever the size of the
// first table or of the result. A left-deep nested loop gives its rows in
// exactly this order.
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
  // operands are split and indexed, and the first table's rows checked, on
  // `threads` threads, with the outcome of one.
  Query(std::string file, const ByteSource& input, std::uint64_t rowLimit = kRowLimit, unsigned threads = 1);
  // The same over text held in memory, which must outlive the query.
  Query(std::string file, std::string_view text, std::uint64_t rowLimit = kRowLimit, unsigned threads = 1);
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // The checks that need the first table's rows: each holds its declared
  // count of values, and no count of rows (the first table's, each step's)
  // passes the row limit. When the counts might pass it, they are taken in
  // a pass that produces nothing. Throws Error. Adds the warnings about the
  // first table's rows. run() and count() call it first; the caller calls
  // it before it writes anything else of the run, so that an error, and
  // every warning, always comes before the first byte of output.
  void check() const;
  // check() but for the rows of the first table, when a pass that writes
  // can check them as it goes: a caller whose output stays unseen until it
  // is put in place, and so can still be taken back, spares a read of the
  // first table. Returns that check: the pass hands each stretch's
  // findings to runRows() and absorbs them in row order, and after the last
  // calls finish(firstRowCount()); only then are warnings() complete.
  // Returns nothing when check() was made whole: the counts might pass the
  // row limit, and the pass that takes them needs rows known to be whole.
  std::optional<RowCheck> checkAllButFirstRows() const;
  std::size_t firstRowCount() const { return first_->block->rowCount; }

  // Hands every group of result rows to the consumer, in result order (see
  // pipeline.hpp), after check(). Returns the row count of the first table
  // and then of each step's result.
  template <typename Consumer>
  std::vector<std::uint64_t> run(Consumer& consumer) const;
  // The same for some of the first table's rows: `rows` is a stretch of
  // them that begins at the start of a line and ends after a line end (or
  // at the end of the table). Running every stretch of a split of the
  // table, in order, gives run()'s groups in run()'s order, and counts that
  // add up to run()'s (each call checks the row limit on its own counts
  // only). Safe to call from several threads at once. Throws Error when a
  // row holds fewer values than check() found: the input has changed.
  // With findings (after checkAllButFirstRows()), every row is shown to
  // them instead, and a short row ends the stretch there.
  template <typename Consumer>
  std::vector<std::uint64_t> runRows(Consumer& consumer, std::string_view rows,
                                     RowFindings* findings = nullptr) const;
  // The value lines of the first table, a chunk at a time.
  RowChunks firstRows(std::size_t chunkSize = kChunkSize, bool countLines = false) const {
    return RowChunks(*first_->block, input_, chunkSize, countLines);
  }
  // The first table's value lines, in bytes.
  std::uint64_t firstBytes() const { return first_->block->bodySize; }
  // The counts alone, without producing any row, taken on the query's
  // threads (see runInOrder). Throws Error for a count that passes the
  // row limit.
  std::vector<std::uint64_t> count() const;

  // The input, which the output begins with, and the line end of what
  // follows it: that of the input's first line.
  const ByteSource& input() const { return input_; }
  std::string_view lineEnd() const { return lineEnd_; }

  // The size of a chunk of the first table that is read at a time.
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

  // Queries of up to this many steps run a batch of rows at a time at every
  // step; longer ones, which would copy each row at every step, depth first.
  static constexpr std::size_t kBatchedSteps = 16;

  const std::string& file() const { return file_; }
  const Operand& first() const { return *first_; }
  std::size_t stepCount() const { return steps_.size(); }
  const JoinStep& step(std::size_t s) const { return *steps_[s]; }
  // The right operand of step s.
  const Operand& right(std::size_t s) const { return *rights_[s]; }
  // The result's attributes: the first table's, then each step's kept ones.
  const AttributeList& resultAttributes() const { return result_; }
  // Every warning about the input, complete once check() has returned.
  const Warnings& warnings() const { return warnings_; }

 private:
  void readBlocks();
  void holdRightOperands(const std::vector<const TableBlock*>& named);
  void lookUp();
  [[noreturn]] void tooManyRows(std::size_t stage) const;
  // Whether the first table or a step's result might hold more rows than
  // the limit, by the most that each step can give a row.
  bool mightPassRowLimit() const;
  const Operand& operandOf(const TableBlock& block);
  const RowMatrix& rowsOf(const Operand& operand);
  const RowMatrix& firstRightRows(const Operand& right, const Pairing& pairing);
  // A watch over the operand's rows the first time they are read; nothing
  // after that.
  std::optional<RowWatch> watchRows(const Operand& operand) const;

  std::string file_;
  std::unique_ptr<HeldText> ownText_;  // the input, when the query was given text
  const ByteSource& input_;
  std::uint64_t rowLimit_;
  unsigned threads_;
  std::string_view lineEnd_ = "\n";
  std::string_view queryLine_;
  // Lines copied out of an input that is not held (the query line, headers),
  // and the text of its right operands.
  LineArena keptLines_;
  // Freed the way LargeAllocator gave them: a held body may be large.
  struct LargeFree {
    std::size_t size;
    void operator()(char* p) const { LargeAllocator<char>().deallocate(p, size); }
  };
  std::vector<std::unique_ptr<char[], LargeFree>> heldBodies_;
  // check() adds the warnings about the first table's rows.
  mutable Warnings warnings_;
  // The named tables whose rows have been watched for warnings: each once,
  // however often its rows are read.
  mutable std::set<const TableBlock*> watched_;
  std::vector<TableBlock> blocks_;
  NamedTables named_;
  // Each named table is checked, split and hashed once, however often the
  // query names it. Nodes of a map stay where they are.
  std::map<const TableBlock*, Operand> operands_;
  std::map<const TableBlock*, std::unique_ptr<RowMatrix>> matrices_;
  std::unique_ptr<RowMatrix> filtered_;  // the first step's right rows, after a semi-join
  StepCache cache_;
  const Operand* first_ = nullptr;
  std::vector<const JoinStep*> steps_;
  std::vector<const Operand*> rights_;  // rights_[s] is the right operand of step s
  // sameMatches_[s]: an earlier step that is step s again with nothing kept
  // from it up to s, so that every row reaching step s is the row that
  // reached it, with the same matches; kOwnMatches when there is none. Four
  // bytes a step: a step past the first 2^32 - 1 is never such an earlier
  // step.
  static constexpr std::uint32_t kOwnMatches = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> sameMatches_;
  AttributeList result_;
  mutable bool checked_ = false;
};

}  // namespace natjoin
