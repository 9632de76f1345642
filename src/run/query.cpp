#include "run/query.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>

#include "checks/header_check.hpp"
#include "checks/name_check.hpp"
#include "checks/row_check.hpp"
#include "checks/step_check.hpp"
#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "format/query_line.hpp"
#include "run/pipeline.hpp"
#include "store/held_rows.hpp"

namespace natjoin {

namespace {

// Errors of a kind shown in full when a run has several; the rest are
// counted.
constexpr std::size_t kErrorsShownPerKind = ShortRows::kShown;

}  // namespace

Query::Query(std::string file, const ByteSource& input, std::uint64_t rowLimit, unsigned threads,
             Slices slices, MemoryBudget memory)
    : file_(std::move(file)),
      input_(input),
      rowLimit_(rowLimit),
      threads_(std::max(threads, 1U)),
      slices_(slices),
      catalog_(file_, input_, slices_.section),
      warnings_(file_),
      cache_(threads_),
      memory_(memory) {
  lookUp();
}

Query::Query(std::string file, std::string_view text, std::uint64_t rowLimit, unsigned threads, Slices slices,
             MemoryBudget memory)
    : file_(std::move(file)),
      ownText_(std::make_unique<HeldText>(text)),
      input_(*ownText_),
      rowLimit_(rowLimit),
      threads_(std::max(threads, 1U)),
      slices_(slices),
      catalog_(file_, input_, slices_.section),
      warnings_(file_),
      cache_(threads_),
      memory_(memory) {
  lookUp();
}

void Query::lookUp() {
  const std::string_view queryLine = catalog_.queryLine();
  const std::vector<TableBlock>& blocks = catalog_.blocks();
  // The first block of a name wins.
  std::unordered_map<std::string_view, const TableBlock*> byName;
  for (const TableBlock& b : blocks) byName.emplace(b.name, &b);

  const std::vector<std::string_view> names = parseQuery(queryLine);
  if (names.empty()) {
    throw errorAt(file_, 1, "query names no table; expected a line such as (Emp,Dept)", queryLine);
  }
  std::vector<const TableBlock*> named;
  named.reserve(names.size());
  // Names that no table bears, then headers that cannot be read: each is
  // reported, in the order of their lines, before the run ends.
  std::vector<Error> unknown;
  std::set<std::string_view> reported;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      throw errorAt(file_, 1,
                    "query has an empty table name (name " + std::to_string(i + 1) + " of " +
                        std::to_string(names.size()) + ")",
                    queryLine);
    }
    const auto found = byName.find(names[i]);
    if (found == byName.end()) {
      if (!reported.insert(names[i]).second) continue;
      unknown.push_back(unknownName(file_, queryLine, names[i], blocks, input_));
      // Without a query line, the other "names" are pieces of a header.
      if (looksLikeHeader(queryLine)) break;
      continue;
    }
    named.push_back(found->second);
    named_.try_emplace(names[i], found->second);
  }
  checkNamesAndHeaders(unknown, named);
  warnQueryLineShape(queryLine, warnings_);
  warnRepeatedNames(named, blocks, warnings_);
  warnEarlierResult(names, blocks, warnings_);
  // The first table is read a chunk at a time as it is walked; the right
  // operands are held.
  const std::set<const TableBlock*> held = chooseHeld(std::span(named).subspan(1));
  std::vector<const TableBlock*> toHold;
  for (const TableBlock* block : std::span(named).subspan(1)) {
    if (held.contains(block)) toHold.push_back(block);
  }
  // Memory that runs out as tables are held is reported with the table:
  // the largest, when several are read at once.
  const auto holding = [this](const TableBlock& block, auto&& make) {
    try {
      return make();
    } catch (const std::bad_alloc&) {
      outOfMemory(block);
    }
  };
  if (!toHold.empty()) {
    const auto largest =
        std::max_element(toHold.begin(), toHold.end(),
                         [](const TableBlock* a, const TableBlock* b) { return a->bodySize < b->bodySize; });
    // Each step meets about as many probes as the first table has rows:
    // every one of them probes the first.
    holding(**largest, [&] { catalog_.hold(toHold, threads_, named.front()->rowCount); });
  }
  std::vector<bool> isNamed(blocks.size(), false);
  for (const TableBlock* block : named) isNamed[static_cast<std::size_t>(block - blocks.data())] = true;
  warnEarlyEnds(blocks, isNamed, warnings_);

  first_ = &operandOf(*named.front());
  result_ = first_->attributes;
  // The result's attributes by name and type, as views into the operands'
  // lists, which stay put: pairing a step with it costs the right operand's
  // width, not the result's.
  // A one-table query joins nothing and needs neither.
  const bool joins = named.size() > 1;
  AttributeIndex resultIndex = joins ? AttributeIndex(first_->attributes) : AttributeIndex();
  // The named table that each attribute of the result comes from.
  std::vector<const TableBlock*> origin(joins ? first_->attributes.size() : 0, first_->block);
  steps_.reserve(named.size() - 1);
  rights_.reserve(named.size() - 1);
  // A step's pairing, and so its join step, depends only on its left
  // heading and its right table; the heading only grows, so its width
  // names it. A table's step is its previous step again exactly when the
  // width has not changed since, so each table need only remember its last
  // step, and a repeated step costs a lookup, not a pairing of the table's
  // attributes. Such a step keeps nothing (the width stood still since its
  // first time), so it is never a Cartesian product. The first step is not
  // remembered: its right rows may be filtered by the first table's keys.
  struct LastStep {
    std::size_t leftWidth = 0;
    const JoinStep* step = nullptr;
  };
  std::unordered_map<const TableBlock*, LastStep> lastSteps;
  // The Cartesian steps that no other warning is about, by step number.
  std::vector<std::size_t> unexplained;
  bool someStepJoins = false;
  // Pairs of names that the near-miss check may compare, over all steps.
  std::size_t namePairsLeft = std::size_t{1} << 22;
  for (std::size_t i = 1; i < named.size(); ++i) {
    const Operand& right = operandOf(*named[i]);
    const std::size_t width = resultIndex.size();
    LastStep& last = lastSteps[named[i]];
    if (!held.contains(named[i])) {
      steps_.push_back(holding(*named[i], [&]() -> const JoinStep* {
        return &spillStep(i - 1, right, width, pairAttributes(resultIndex, right.attributes));
      }));
    } else if (last.step != nullptr && last.leftWidth == width) {
      steps_.push_back(last.step);
    } else {
      const Pairing pairing = pairAttributes(resultIndex, right.attributes);
      const JoinStep* made = holding(*named[i], [&] {
        return &cache_.get(width, pairing, i == 1 ? firstRightRows(right, pairing) : rowsOf(right));
      });
      steps_.push_back(made);
      if (i > 1) last = LastStep{width, made};
    }
    const JoinStep& step = *steps_.back();
    if (step.isCartesian()) {
      const std::size_t before = warnings_.count();
      warnTypeMismatch(i, resultIndex, origin, right, warnings_);
      warnNearMissNames(i, result_, origin, right, warnings_, namePairsLeft);
      if (warnings_.count() == before) unexplained.push_back(i);
    } else {
      someStepJoins = true;
    }
    rights_.push_back(&right);
    for (const std::uint32_t k : step.kept()) {
      resultIndex.append(right.attributes.names[k], right.attributes.types[k]);
      result_.names.push_back(right.attributes.names[k]);
      result_.types.push_back(right.attributes.types[k]);
      origin.push_back(right.block);
    }
  }
  if (someStepJoins) {
    for (const std::size_t i : unexplained) warnProductInJoins(i, *first_, *rights_[i - 1], warnings_);
  }
  if (!shortRows_.empty()) {
    // Reported with the first table's, unless a step read that table too.
    if (!matrices_.contains(first_->block)) {
      Warnings unused(file_);
      checkRows(file_, *first_, firstRows(), slices_.largestStretch, firstRowCount(), nullptr, unused,
                threads_, &shortRows_);
    }
    shortRows_.raise(file_);
  }
  // The segments, cut at the spilling steps.
  std::size_t from = 0;
  std::size_t width = first_->attributes.size();
  auto addSegment = [&](std::size_t to) {
    segments_.push_back(
        Segment{from, to, width, planStages(width, std::span(steps_).subspan(from, to - from))});
  };
  for (const auto& [s, spilling] : spilling_) {
    addSegment(s);
    from = s + 1;
    width = steps_[s]->resultWidth();
  }
  addSegment(steps_.size());
}

void Query::checkNamesAndHeaders(const std::vector<Error>& unknown,
                                 const std::vector<const TableBlock*>& named) {
  // Each named table once, in file order.
  std::vector<const TableBlock*> tables(named);
  std::sort(tables.begin(), tables.end(),
            [](const TableBlock* a, const TableBlock* b) { return a->headerLine < b->headerLine; });
  tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
  std::vector<Error> headers;
  for (const TableBlock* block : tables) {
    try {
      operandOf(*block);
    } catch (const Error& e) {
      headers.push_back(e);
    }
  }
  if (unknown.empty() && headers.empty()) return;
  // The query line comes first in the file.
  std::vector<Error> shown;
  std::vector<std::string> more;
  auto take = [&](const std::vector<Error>& errors, std::string_view one, std::string_view many) {
    for (std::size_t i = 0; i < errors.size() && i < kErrorsShownPerKind; ++i) shown.push_back(errors[i]);
    if (errors.size() > kErrorsShownPerKind) {
      const std::size_t rest = errors.size() - kErrorsShownPerKind;
      more.push_back("natjoin: " + grouped(rest) + " more " + std::string(rest == 1 ? one : many) +
                     " (not shown)");
    }
  };
  take(unknown, "name that no table bears", "names that no table bears");
  take(headers, "header that cannot be read", "headers that cannot be read");
  throw together(shown, more);
}

const Operand& Query::operandOf(const TableBlock& block) {
  auto [known, added] = operands_.try_emplace(&block);
  if (added) {
    Operand& operand = known->second;
    HeaderReview review;
    try {
      operand = loadOperand(file_, block, &review);
    } catch (const Error&) {
      operands_.erase(known);
      throw;
    }
    if (review.problemCount > 0)
      warnings_.add(WarningKind::Header, [&] { return headerWarning(block, review); });
  }
  return known->second;
}

const RowMatrix& Query::rowsOf(const Operand& operand) {
  auto& slot = matrices_[operand.block];
  if (!slot) {
    std::optional<RowWatch> watch = watchRows(operand);
    slot = std::make_unique<RowMatrix>(natjoin::rowsOf(file_, operand, rowLimit_, watch ? &*watch : nullptr,
                                                       nullptr, threads_, slices_.section, &shortRows_));
  }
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
  const KeyFilter filter(firstRows(), leftRows, pairing.leftKeys, pairing.rightKeys);
  std::optional<RowWatch> watch = watchRows(right);
  filtered_ = std::make_unique<RowMatrix>(
      natjoin::rowsOf(file_, right, rowLimit_, watch ? &*watch : nullptr, &filter, 1, kSection, &shortRows_));
  return *filtered_;
}

std::optional<RowWatch> Query::watchRows(const Operand& operand) {
  if (!watched_.insert(operand.block).second) return std::nullopt;
  return std::optional<RowWatch>(std::in_place, operand, named_, warnings_);
}

}  // namespace natjoin
