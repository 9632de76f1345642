/*
 * Turns the query line and table blocks of an input into a chain of join steps and streams the
 * result through them. The constructor resolves the names, then builds for each table after the
 * first a JoinStep whose left side is the heading reached so far. walk() is the one evaluation
 * loop: it reads the first table line by line, combines rows depth first and hands groups to a
 * visitor, which may expand them into rows or only count them. check() has to come before any
 * output, so run() and count() call it themselves.
 */
#include "driver/query.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "driver/diagnostics.hpp"
#include "driver/error.hpp"

namespace natjoin {

namespace {

constexpr std::size_t kNamesListed = 10;

std::string tableList(const std::vector<TableBlock>& blocks) {
  if (blocks.empty()) return "the file holds no table";
  std::string list = "tables: ";
  for (std::size_t i = 0; i < blocks.size() && i < kNamesListed; ++i) {
    if (i > 0) list += ", ";
    list += quoted(blocks[i].name);
  }
  if (blocks.size() > kNamesListed) list += ", and " + std::to_string(blocks.size() - kNamesListed) + " more";
  return list;
}

}  // namespace

Query::Query(const InputText& input) : input_(input) {
  LineReader lines(input.bytes());
  const auto queryLine = lines.next().value_or(std::string_view());
  // offset() now stands just past the query line and its line end. For "(A,B)" with CR LF it is 7,
  // so the two bytes from 5 on are compared. The test for 2 keeps the subtraction from wrapping
  // below zero.
  if (lines.offset() >= 2 && input.bytes().compare(lines.offset() - 2, 2, "\r\n") == 0) {
    lineEnd_ = "\r\n";
  }
  while (auto block = readBlock(lines)) blocks_.push_back(*block);

  // The first block of a name wins.
  std::unordered_map<std::string_view, const TableBlock*> byName;
  // emplace leaves an existing entry alone. The pointers into blocks_ taken here, and kept later
  // by the operands and matrices, need the vector to be complete: another push_back could move the
  // blocks.
  for (const TableBlock& b : blocks_) byName.emplace(b.name, &b);

  const auto names = parseQuery(queryLine);
  if (names.empty()) {
    throw errorAt(input_.displayName(), 1, "query names no table; expected a line such as (Emp,Dept)",
                  queryLine);
  }
  std::vector<const TableBlock*> named;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Splitting drops an empty last piece, so (Emp,) passes as one name, while (,Emp) fails here
    // as name 1 of 2.
    if (names[i].empty()) {
      throw errorAt(input_.displayName(), 1,
                    "query has an empty table name (name " + std::to_string(i + 1) + " of " +
                        std::to_string(names.size()) + ")",
                    queryLine);
    }
    const auto found = byName.find(names[i]);
    if (found == byName.end()) {
      throw errorAt(
          input_.displayName(), 1,
          "query names table " + quoted(names[i]) + ", which is not in the file; " + tableList(blocks_),
          queryLine);
    }
    named.push_back(found->second);
  }

  first_ = loadOperand(*named.front());
  resultName_ = named.size() == 1 ? std::string(named.front()->name) : "result";
  resultHeading_ = first_.heading;
  for (std::size_t i = 1; i < named.size(); ++i) {
    // A std::map never moves its elements, so the pointers in rights_ stay good as more tables
    // arrive. For (A,B,B) operands_ holds B once and rights_ points to it twice.
    auto [known, added] = operands_.try_emplace(named[i]);
    if (added) known->second = loadOperand(*named[i]);
    const Operand& right = known->second;
    rights_.push_back(&right);
    const RowMatrix& rows = matrixOf(*right.block, right.heading.size());
    // The step is built against the heading before it grows; resultHeading() then gives the left
    // side of the next step.
    steps_.push_back(std::make_unique<JoinStep>(resultHeading_, right.heading, rows, &indexes_));
    resultHeading_ = steps_.back()->resultHeading(resultHeading_, right.heading);
  }
}

Query::Operand Query::loadOperand(const TableBlock& block) const {
  Header header = parseHeader(block.header);
  const std::string name = quoted(block.name);
  auto fail = [&](const std::string& what) {
    return errorAt(input_.displayName(), block.headerLine, what, block.header);
  };
  if (header.names.empty()) {
    throw fail("header of table " + name + " lists no attributes; expected a line such as " +
               printable(block.name) + "(id int, name text)");
  }
  // Tested before the count, because a trailing comma upsets the count too: T(a int,) declares 2
  // attributes but lists 1.
  if (header.endsInComma) throw fail("attribute list of table " + name + " ends in a comma");
  // A comma outside the list is caught here: in "T(a int)," it is the last character, which
  // parseHeader() drops, so 1 attribute is listed while the comma makes the declared count 2.
  if (header.declared != static_cast<std::int64_t>(header.names.size())) {
    throw fail("header of table " + name + " lists " + plural(header.names.size(), "attribute") +
               " but its " + plural(static_cast<std::size_t>(header.declared - 1), "comma") + " declare " +
               std::to_string(header.declared) + "; a comma may only separate attributes");
  }
  Operand op;
  op.block = &block;
  op.heading.names = std::move(header.names);
  op.heading.types = std::move(header.types);
  return op;
}

namespace {

Error shortRow(const InputText& input, const TableBlock& block, std::size_t line, std::string_view text,
               std::size_t found, std::size_t width) {
  return errorAt(input.displayName(), line,
                 "row has " + plural(found, "value") + " but table " + quoted(block.name) +
                     " declares " + plural(width, "attribute"),
                 text);
}

}  // namespace

// Splits and checks the rows of a right operand on first use and returns the same matrix after
// that, so a table named twice is stored once. The slot is filled only at the end, so an exception
// leaves it null and not half built.
const RowMatrix& Query::matrixOf(const TableBlock& block, std::size_t width) {
  auto& slot = matrices_[&block];
  if (slot) return *slot;
  auto m = std::make_unique<RowMatrix>(width, block.body);
  m->reserveRows(block.rowCount);
  std::vector<std::string_view> row;
  LineReader lines(block.body, block.firstRowLine);
  while (const auto line = lines.next()) {
    row.clear();
    const std::size_t found = splitFirstPieces(*line, width, row);
    if (found < width) throw shortRow(input_, block, lines.lineNumber(), *line, found, width);
    m->addRow(row);
    if (m->rows() > rowLimit_) {
      throw errorAt(
          input_.displayName(), lines.lineNumber(),
          "table " + quoted(block.name) + " has more than " + std::to_string(rowLimit_) + " rows",
          *line);
    }
  }
  slot = std::move(m);
  return *slot;
}

namespace {

// Expands each group into whole rows of values.
class ExpandRows final : public GroupVisitor {
 public:
  explicit ExpandRows(RowSink& sink) : sink_(sink) {}
  std::uint64_t group(std::span<const std::string_view> left, std::string_view, const JoinStep* last,
                      std::uint32_t firstMatch) override {
    if (last == nullptr) {
      sink_.row(left);
      return 1;
    }
    std::uint64_t n = 0;
    for (std::uint32_t r = firstMatch; r != JoinStep::kNone; r = last->next(r), ++n) {
      row_.assign(left.begin(), left.end());
      last->appendKept(r, row_);
      sink_.row(row_);
    }
    return n;
  }

 private:
  RowSink& sink_;
  std::vector<std::string_view> row_;
};

// Counts the rows of each group without producing them. The last step's
// matches are counted from the size of their group, taken once for every
// group up front, so counting costs the rows before the last step, not the
// rows of the result.
class CountRows final : public GroupVisitor {
 public:
  explicit CountRows(const JoinStep* last) {
    if (last == nullptr || last->isCartesian()) return;
    // Chains run in ascending row order, so a row's successor is sized first.
    groupSizes_.resize(last->rightRowCount());
    // If right rows 0, 2 and 5 share a key, row 5 gets 1, row 2 gets 2 and row 0 gets 3, so a
    // group whose first match is row 0 counts 3.
    for (std::size_t r = groupSizes_.size(); r-- > 0;) {
      const std::uint32_t next = last->next(static_cast<std::uint32_t>(r));
      groupSizes_[r] = 1 + (next == JoinStep::kNone ? 0 : groupSizes_[next]);
    }
  }

  std::uint64_t group(std::span<const std::string_view>, std::string_view, const JoinStep* last,
                      std::uint32_t firstMatch) override {
    if (last == nullptr) return 1;
    if (firstMatch == JoinStep::kNone) return 0;
    // A Cartesian step has no table of sizes; if there is a first match, all right rows match.
    if (last->isCartesian()) return last->rightRowCount();
    return groupSizes_[firstMatch];
  }

 private:
  std::vector<std::uint32_t> groupSizes_;
};

}  // namespace

std::vector<std::uint64_t> Query::run(RowSink& sink) const {
  ExpandRows rows(sink);
  return run(rows);
}

std::vector<std::uint64_t> Query::count() const {
  check();
  CountRows counter(lastStep());
  return walk(counter);
}

void Query::check() const {
  if (checked_) return;
  // Every row of the first table must hold its declared count of values.
  const std::size_t width = first_.heading.size();
  std::vector<std::string_view> values;
  LineReader lines(first_.block->body, first_.block->firstRowLine);
  while (const auto line = lines.next()) {
    values.clear();
    const std::size_t found = splitFirstPieces(*line, width, values);
    if (found < width) throw shortRow(input_, *first_.block, lines.lineNumber(), *line, found, width);
  }

  // The most rows the first table and each step could give; only when one
  // of them passes the limit are the real counts taken.
  std::uint64_t bound = first_.block->rowCount;
  bool mightPass = bound > rowLimit_;
  for (const auto& step : steps_) {
    const std::uint64_t fanOut = step->largestFanOut();
    // Dividing the limit instead of multiplying first avoids overflow, and a bound past the limit
    // is held at limit + 1. With a limit of 100 and a bound of 30, a fan-out of 4 gives 100 / 4 =
    // 25, less than 30, hence 101; a bound of 25 gives exactly 100, which is still allowed. A
    // fan-out of 0 makes the bound 0, but mightPass stays set if an earlier stage was over.
    bound = fanOut != 0 && bound > rowLimit_ / fanOut ? rowLimit_ + 1 : bound * fanOut;
    mightPass = mightPass || bound > rowLimit_;
  }
  if (mightPass) {
    // This must be walk() and not run(): checked_ is still false, so run() would call check()
    // again without end. The walk throws at the first stage whose real count passes the limit.
    CountRows counter(lastStep());
    walk(counter);
  }
  checked_ = true;
}

std::vector<std::uint64_t> Query::run(GroupVisitor& visitor) const {
  check();
  return walk(visitor);
}

void Query::tooManyRows(std::size_t stage) const {
  throw Error(stage == 0 ? "table " + quoted(first_.block->name) + " has more than " +
                               std::to_string(rowLimit_) + " rows"
                         : "the result of join step " + std::to_string(stage) + " would have more than " +
                               std::to_string(rowLimit_) + " rows");
}

std::vector<std::uint64_t> Query::walk(GroupVisitor& visitor) const {
  const std::size_t stepCount = steps_.size();
  // counts[0] is for the first table and counts[s + 1] for the rows that come out of steps_[s], so
  // a query over three tables has 3 entries.
  std::vector<std::uint64_t> counts(stepCount + 1, 0);
  auto add = [&](std::size_t stage, std::uint64_t rows) {
    counts[stage] += rows;
    if (counts[stage] > rowLimit_) [[unlikely]] {
      tooManyRows(stage);
    }
  };

  // widths[s] is the width of the rows that step s takes from its left.
  std::vector<std::size_t> widths;
  widths.push_back(first_.heading.size());
  for (const auto& step : steps_) widths.push_back(step->resultWidth());

  std::vector<std::string_view> row;
  row.reserve(*std::max_element(widths.begin(), widths.end()));
  std::vector<std::uint32_t> cursor(stepCount, JoinStep::kNone);
  const JoinStep* firstStep = stepCount == 0 ? nullptr : steps_.front().get();
  const JoinStep* last = stepCount == 0 ? nullptr : steps_.back().get();
  // The text form of `row`, kept up to date beside it; textEnds[s] is its
  // length for the first widths[s] values.
  std::string text;
  std::vector<std::size_t> textEnds(stepCount, 0);

  // The first table's rows are split and probed into the first step in
  // batches, so that the probes' cache misses overlap (see KeyIndex).
  constexpr std::size_t kBatch = 32;
  struct Pending {
    std::string_view line;
    std::size_t valuesBegin;
    std::uint64_t hash;
  };
  std::array<Pending, kBatch> batch{};
  std::vector<std::string_view> batchValues;
  batchValues.reserve(kBatch * widths[0]);

  LineReader lines(first_.block->body, first_.block->firstRowLine);
  for (;;) {
    batchValues.clear();
    std::size_t pending = 0;
    // 70 rows come as batches of 32, 32 and 6. Only an empty batch ends the outer loop, so a short
    // one is still worked off.
    while (pending < kBatch) {
      const auto line = lines.next();
      if (!line) break;
      const std::size_t begin = batchValues.size();
      const std::size_t found = splitFirstPieces(*line, widths[0], batchValues);
      if (found < widths[0])
        throw shortRow(input_, *first_.block, lines.lineNumber(), *line, found, widths[0]);
      std::uint64_t hash = 0;
      if (firstStep != nullptr) {
        hash = firstStep->hashOf(std::span(batchValues).subspan(begin, widths[0]));
        firstStep->prefetch(hash);
      }
      batch[pending++] = Pending{*line, begin, hash};
    }
    if (pending == 0) break;
    if (firstStep != nullptr) {
      // The whole batch goes through one kind of prefetch before the next kind starts, which gives
      // each fetch the time spent on the other rows to arrive.
      for (std::size_t i = 0; i < pending; ++i) firstStep->prefetchRow(batch[i].hash);
      for (std::size_t i = 0; i < pending; ++i) firstStep->prefetchValue(batch[i].hash);
    }

    for (std::size_t i = 0; i < pending; ++i) {
      const std::string_view line = batch[i].line;
      const auto values = std::span(batchValues).subspan(batch[i].valuesBegin, widths[0]);
      row.assign(values.begin(), values.end());
      add(0, 1);
      // The first values of a line are, with the commas between them, a
      // stretch of the line itself.
      const std::size_t firstTextEnd =
          row.empty() ? 0 : static_cast<std::size_t>(row.back().data() + row.back().size() - line.data());
      const std::string_view firstText = line.substr(0, firstTextEnd);
      if (stepCount == 0) {
        // The row is the result row, already counted.
        visitor.group(row, firstText, nullptr, JoinStep::kNone);
        continue;
      }
      if (stepCount == 1) {
        add(1, visitor.group(row, firstText, last, last->first(row, batch[i].hash)));
        continue;
      }

      // Depth-first through every step but the last; cursor[s] is the right
      // row that step s is combining the current row with. Each combination
      // that reaches the last step is handed over with that step's matches.
      text.assign(firstText);
      textEnds[0] = text.size();
      const std::size_t lastStage = stepCount - 1;
      std::size_t s = 0;
      cursor[0] = firstStep->first(row, batch[i].hash);
      for (;;) {
        // Step s has no more matches for its left row, so go back one step and move that cursor
        // on. When step 0 runs out, this row of the first table is done.
        if (cursor[s] == JoinStep::kNone) {
          if (s == 0) break;
          --s;
          cursor[s] = steps_[s]->next(cursor[s]);
          continue;
        }
        // Cuts off what an earlier match of this step, and any deeper step, had added. The text is
        // cut the same way, to the length noted when the loop came down to step s.
        row.resize(widths[s]);
        steps_[s]->appendKept(cursor[s], row);
        text.resize(textEnds[s]);
        for (std::size_t k = widths[s]; k < row.size(); ++k) {
          text.push_back(',');
          text.append(row[k]);
        }
        add(s + 1, 1);
        // The last step gets no cursor. The visitor receives its first match and returns how many
        // rows the group gave, so a counting visitor need not follow the matches one by one.
        if (s + 1 == lastStage) {
          add(stepCount, visitor.group(row, text, last, last->first(row)));
          cursor[s] = steps_[s]->next(cursor[s]);
        } else {
          ++s;
          textEnds[s] = text.size();
          cursor[s] = steps_[s]->first(row);
        }
      }
    }
  }
  return counts;
}

}  // namespace natjoin
