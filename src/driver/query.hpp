#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_file.hpp"
#include "driver/table_reader.hpp"
#include "table/join.hpp"
#include "table/key_index.hpp"
#include "table/row_matrix.hpp"

namespace natjoin {

// Receives the result rows of a query, in order. Each row holds exactly the
// result heading's count of values, as views that last until the call returns.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void row(std::span<const std::string_view> values) = 0;
};

// Receives the result in groups: the values that every row of a group
// begins with (the first table's row combined with matches of every step
// but the last), the same values in the text form (separated by ",", no
// line end), then the last step, whose matches of those values complete the
// rows: first firstMatch, then last->next() until JoinStep::kNone. For a
// one-table query, left is the whole row and last is null. Returns how many
// rows the group gave. Groups come in result order.
class GroupVisitor {
 public:
  virtual ~GroupVisitor() = default;
  virtual std::uint64_t group(std::span<const std::string_view> left, std::string_view leftText,
                              const JoinStep* last, std::uint32_t firstMatch) = 0;
};

// A query over one input, read, looked up and checked, ready to run.
//
// Evaluation is a pipeline: every right operand is a table of the input, so
// each is split and hashed once up front, and the rows of the first table
// are streamed through all the join steps in order, depth first. No
// intermediate or final result is ever held: memory is the input, the right
// operands' matrices and their indexes, whatever the result's size. A
// left-deep nested loop gives its rows in exactly this order.
class Query {
 public:
  // Reads the input's blocks and checks the query and every table it names:
  // the names must be present, headers must declare as many attributes as
  // they list, and rows must hold at least the declared count of values
  // (extra values are ignored). Throws Error naming the file and line.
  // The first table's rows are checked while run() streams them.
  explicit Query(const InputText& input);

  // "\r\n" when the query line ends in CR LF, else "\n": the line end of
  // everything the tool writes.
  std::string_view lineEnd() const { return lineEnd_; }
  std::string_view resultName() const { return resultName_; }
  // The step whose matches complete each result row; null for a one-table query.
  const JoinStep* lastStep() const { return steps_.empty() ? nullptr : steps_.back().get(); }
  const Heading& resultHeading() const { return resultHeading_; }

  // The checks that need the rows themselves: every row of the first table
  // holds its declared count of values, and no count of rows (the first
  // table's, each step's) passes the row limit. When the counts might pass
  // it, they are taken in a pass that produces nothing. Throws Error; run()
  // and count() call it first, so an error always comes before the first
  // row. Call it before writing anything else that the run puts out.
  void check() const;

  // Streams every result row to sink, after check(). Returns the row count
  // of the first table and then of each step's result.
  std::vector<std::uint64_t> run(RowSink& sink) const;
  std::vector<std::uint64_t> run(GroupVisitor& visitor) const;
  // The counts alone, without producing any row.
  std::vector<std::uint64_t> count() const;

  // How the query is evaluated, step by step, with the counts run() gave.
  std::string explain(const std::vector<std::uint64_t>& counts) const;

  // Counts past this end the run; a table holds at most INT32_MAX rows.
  void setRowLimit(std::uint64_t limit) {
    rowLimit_ = limit;
    checked_ = false;
  }

 private:
  struct Operand {
    const TableBlock* block = nullptr;
    Heading heading;
  };

  Operand loadOperand(const TableBlock& block) const;
  std::vector<std::uint64_t> walk(GroupVisitor& visitor) const;
  [[noreturn]] void tooManyRows(std::size_t stage) const;
  const RowMatrix& matrixOf(const TableBlock& block, std::size_t width);

  const InputText& input_;
  std::string lineEnd_ = "\n";
  std::string resultName_;
  std::vector<TableBlock> blocks_;
  Operand first_;
  // Each named table is checked and described once, however often the
  // query names it; rights_[s] is the right operand of step s.
  std::map<const TableBlock*, Operand> operands_;
  std::vector<const Operand*> rights_;
  Heading resultHeading_;
  std::map<const TableBlock*, std::unique_ptr<RowMatrix>> matrices_;
  IndexCache indexes_;
  std::vector<std::unique_ptr<JoinStep>> steps_;
  std::uint64_t rowLimit_ = std::numeric_limits<std::int32_t>::max();
  mutable bool checked_ = false;
};

}  // namespace natjoin
