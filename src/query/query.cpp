#include "query.hpp"

#include <unordered_map>

#include "diagnostics.hpp"
#include "error.hpp"
#include "line_reader.hpp"
#include "pipeline.hpp"
#include "query_line.hpp"
#include "row_counter.hpp"
#include "split.hpp"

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

Query::Query(std::string file, std::string_view text, std::uint64_t rowLimit)
    : file_(std::move(file)), rowLimit_(rowLimit) {
  LineReader lines(text);
  const std::string_view queryLine = lines.next().value_or(std::string_view());
  while (auto block = readBlock(lines)) blocks_.push_back(*block);

  // The first block of a name wins.
  std::unordered_map<std::string_view, const TableBlock*> byName;
  for (const TableBlock& b : blocks_) byName.emplace(b.name, &b);

  const std::vector<std::string_view> names = parseQuery(queryLine);
  if (names.empty()) {
    throw errorAt(file_, 1, "query names no table; expected a line such as (Emp,Dept)", queryLine);
  }
  std::vector<const TableBlock*> named;
  named.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      throw errorAt(file_, 1,
                    "query has an empty table name (name " + std::to_string(i + 1) + " of " +
                        std::to_string(names.size()) + ")",
                    queryLine);
    }
    const auto found = byName.find(names[i]);
    if (found == byName.end()) {
      throw errorAt(
          file_, 1,
          "query names table " + quoted(names[i]) + ", which is not in the file; " + tableList(blocks_),
          queryLine);
    }
    named.push_back(found->second);
  }

  first_ = &operandOf(*named.front());
  result_ = first_->attributes;
  // The result's attributes by name and type, as views into the operands'
  // lists, which stay put: pairing a step with it costs the right operand's
  // width, not the result's.
  AttributeIndex resultIndex(first_->attributes);
  steps_.reserve(named.size() - 1);
  rights_.reserve(named.size() - 1);
  for (std::size_t i = 1; i < named.size(); ++i) {
    const Operand& right = operandOf(*named[i]);
    const Pairing pairing = pairAttributes(resultIndex, right.attributes);
    const JoinStep& step =
        cache_.get(resultIndex.size(), pairing, i == 1 ? firstRightRows(right, pairing) : rowsOf(right));
    steps_.push_back(&step);
    rights_.push_back(&right);
    for (const std::uint32_t k : step.kept()) {
      resultIndex.append(right.attributes.names[k], right.attributes.types[k]);
      result_.names.push_back(right.attributes.names[k]);
      result_.types.push_back(right.attributes.types[k]);
    }
  }
}

const Operand& Query::operandOf(const TableBlock& block) {
  auto [known, added] = operands_.try_emplace(&block);
  if (added) known->second = loadOperand(file_, block);
  return known->second;
}

const RowMatrix& Query::rowsOf(const Operand& operand) {
  auto& slot = matrices_[operand.block];
  if (!slot) slot = std::make_unique<RowMatrix>(natjoin::rowsOf(file_, operand, rowLimit_));
  return *slot;
}

const RowMatrix& Query::firstRightRows(const Operand& right, const Pairing& pairing) {
  // A semi-join when the first table is much smaller than a large right
  // operand: the right operand's rows that match none of the first table's
  // keys are never held. The first step's left side is the first table
  // itself; later steps' left sides are only known as they run.
  constexpr std::size_t kLargeRight = 100'000;
  const std::size_t leftRows = first_->block->rowCount;
  const std::size_t rightRows = right.block->rowCount;
  if (pairing.leftKeys.empty() || rightRows < kLargeRight || leftRows * 8 > rightRows) return rowsOf(right);
  const KeyFilter filter(*first_->block, pairing.leftKeys, pairing.rightKeys);
  filtered_ = std::make_unique<RowMatrix>(natjoin::rowsOf(file_, right, rowLimit_, &filter));
  return *filtered_;
}

void Query::check() const {
  if (checked_) return;
  // Every row of the first table must hold its declared count of values.
  const std::size_t width = first_->attributes.size();
  std::vector<std::string_view> values;
  LineReader lines(first_->block->body, first_->block->firstRowLine);
  while (const auto line = lines.next()) {
    values.clear();
    const std::size_t found = splitFirstPieces(*line, width, values);
    if (found < width) throw shortRow(file_, *first_, lines.lineNumber(), *line, found);
  }

  // The most rows the first table and each step could give; only when one
  // of them passes the limit are the real counts taken.
  std::uint64_t bound = first_->block->rowCount;
  bool mightPass = bound > rowLimit_;
  for (const JoinStep* step : steps_) {
    const std::uint64_t fanOut = step->largestFanOut();
    bound = fanOut != 0 && bound > rowLimit_ / fanOut ? rowLimit_ + 1 : bound * fanOut;
    mightPass = mightPass || bound > rowLimit_;
  }
  checked_ = true;
  if (mightPass) count();
}

std::vector<std::uint64_t> Query::count() const {
  RowCounter counter(steps_.empty() ? nullptr : steps_.back());
  return run(counter);
}

void Query::tooManyRows(std::size_t stage) const {
  throw Error(stage == 0 ? "table " + quoted(first_->block->name) + " has more than " +
                               std::to_string(rowLimit_) + " rows"
                         : "the result of join step " + std::to_string(stage) + " would have more than " +
                               std::to_string(rowLimit_) + " rows");
}

}  // namespace natjoin
