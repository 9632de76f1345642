#include "plan/plan.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "checks/header_check.hpp"
#include "checks/name_check.hpp"
#include "checks/step_check.hpp"
#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "format/query_line.hpp"
#include "row_checks/short_rows.hpp"

namespace natjoin {

namespace {

// Errors of a kind shown in full when a run has several; the rest are
// counted.
constexpr std::size_t kErrorsShownPerKind = ShortRows::kShown;

using Entry = ErrorList::Entry;

}  // namespace

Plan::Plan(const LineOrigins& file, const Catalog& catalog, std::uint64_t budget, unsigned threads)
    : budget_(budget), warnings_(file) {
  const std::vector<const TableBlock*> named = lookUpNames(file, catalog);
  const std::vector<TableBlock>& blocks = catalog.blocks();
  // The warnings that need no step are found even where names or headers
  // failed: they are reported with those errors.
  warnQueryLineShape(catalog.queryLine(), warnings_);
  warnRepeatedNames(named, blocks, warnings_);
  warnEarlierResult(parseQuery(catalog.queryLine()), blocks, warnings_);
  std::vector<bool> isNamed(blocks.size(), false);
  for (const TableBlock* block : named) isNamed[static_cast<std::size_t>(block - blocks.data())] = true;
  if (problems_) {
    warnEarlyEnds(blocks, isNamed, warnings_);
    return;
  }
  placeRightOperands(std::span(named).subspan(1), std::max(threads, 1U));
  warnEarlyEnds(blocks, isNamed, warnings_);
  planSteps(named);
}

std::vector<const Operand*> Plan::checkedTables() const {
  std::vector<const Operand*> tables;
  for (const auto& [block, operand] : operands_) tables.push_back(&operand);
  std::sort(tables.begin(), tables.end(),
            [](const Operand* a, const Operand* b) { return a->block->headerLine < b->block->headerLine; });
  return tables;
}

KeyColumn Plan::resultColumn(std::size_t p) const {
  if (p < first_->attributes.size()) return KeyColumn{first_, static_cast<std::uint32_t>(p)};
  p -= first_->attributes.size();
  for (const StepPlan& step : steps_) {
    if (p < step.pairing.kept.size()) return KeyColumn{step.right, step.pairing.kept[p]};
    p -= step.pairing.kept.size();
  }
  throw std::out_of_range("no attribute " + std::to_string(p) + " in the result");
}

std::vector<const TableBlock*> Plan::lookUpNames(const LineOrigins& file, const Catalog& catalog) {
  const std::string_view queryLine = catalog.queryLine();
  const std::vector<TableBlock>& blocks = catalog.blocks();
  // The first block of a name wins.
  std::unordered_map<std::string_view, const TableBlock*> byName;
  for (const TableBlock& b : blocks) byName.emplace(b.name, &b);

  const std::vector<std::string_view> names = parseQuery(queryLine);
  if (names.empty()) {
    throw errorAt(file, 1, "query names no table; expected a line such as (Emp,Dept)", queryLine);
  }
  std::vector<const TableBlock*> named;
  named.reserve(names.size());
  // Names that no table bears, then headers that cannot be read: each is
  // reported, in the order of their lines, before the run ends.
  std::vector<Entry> unknown;
  std::set<std::string_view> reported;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      throw errorAt(file, 1,
                    "query has an empty table name (name " + std::to_string(i + 1) + " of " +
                        std::to_string(names.size()) + ")",
                    queryLine);
    }
    const auto found = byName.find(names[i]);
    if (found == byName.end()) {
      if (!reported.insert(names[i]).second) continue;
      unknown.push_back(Entry{1, unknownName(file, queryLine, names[i], blocks, catalog.input())});
      // Without a query line, the other "names" are pieces of a header.
      if (looksLikeHeader(queryLine)) break;
      continue;
    }
    named.push_back(found->second);
    named_.try_emplace(names[i], found->second);
  }
  checkNamesAndHeaders(file, unknown, named);
  return named;
}

void Plan::checkNamesAndHeaders(const LineOrigins& file, const std::vector<Entry>& unknown,
                                const std::vector<const TableBlock*>& named) {
  // Each named table once, in file order.
  std::vector<const TableBlock*> tables(named);
  std::sort(tables.begin(), tables.end(),
            [](const TableBlock* a, const TableBlock* b) { return a->headerLine < b->headerLine; });
  tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
  std::vector<Entry> headers;
  for (const TableBlock* block : tables) {
    try {
      operandOf(file, *block);
    } catch (const Error& e) {
      headers.push_back(Entry{block->headerLine, e});
    }
  }
  if (unknown.empty() && headers.empty()) return;
  ErrorList& problems = problems_.emplace();
  auto take = [&](const std::vector<Entry>& errors, std::string_view one, std::string_view many) {
    for (std::size_t i = 0; i < errors.size() && i < kErrorsShownPerKind; ++i)
      problems.add(errors[i].line, errors[i].error);
    if (errors.size() > kErrorsShownPerKind) {
      const std::size_t rest = errors.size() - kErrorsShownPerKind;
      problems.more.push_back("natjoin: " + grouped(rest) + " more " + std::string(rest == 1 ? one : many) +
                              " (not shown)");
    }
  };
  take(unknown, "name that no table bears", "names that no table bears");
  take(headers, "header that cannot be read", "headers that cannot be read");
}

const Operand& Plan::operandOf(const LineOrigins& file, const TableBlock& block) {
  auto [known, added] = operands_.try_emplace(&block);
  if (added) {
    Operand& operand = known->second;
    HeaderReview review;
    try {
      operand = loadOperand(file, block, &review);
    } catch (const Error&) {
      operands_.erase(known);
      throw;
    }
    if (review.problemCount > 0)
      warnings_.add(WarningKind::Header, [&] { return headerWarning(block, review); });
  }
  return known->second;
}

void Plan::placeRightOperands(std::span<const TableBlock* const> rights, unsigned threads) {
  for (const TableBlock* block : rights) placement_[block] = Placement::Held;
  if (budget_ == memory_plan::kUnlimited) return;
  // The smaller first, while they fit.
  std::vector<std::pair<std::uint64_t, const TableBlock*>> bySize;
  for (const auto& [block, placement] : placement_)
    bySize.emplace_back(heldCostOf(*block, operands_.at(block).attributes.size()), block);
  std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->headerLine < b.second->headerLine;
  });
  const std::uint64_t room = memory_plan::heldRoom(budget_);
  std::uint64_t used = 0;
  bool spills = false;
  for (const auto& [cost, block] : bySize) {
    if (spills || cost > room - used) {
      placement_[block] = Placement::Spilled;
      spills = true;
      continue;
    }
    used += cost;
  }
  if (spills) share_ = memory_plan::spillShare(budget_, used, threads);
}

void Plan::planSteps(const std::vector<const TableBlock*>& named) {
  first_ = &operands_.at(named.front());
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
  // A step's pairing depends only on its left heading and its right table;
  // the heading only grows, so its width names it. A table's pairing is
  // its previous step's again exactly when the width has not changed
  // since, so a repeated step costs a lookup, not a pairing of the table's
  // attributes. Such a step keeps nothing (the width stood still since its
  // first time), so it is never a Cartesian product.
  std::unordered_map<const TableBlock*, std::size_t> lastStep;
  // The Cartesian steps that no other warning is about, by step number.
  std::vector<std::size_t> unexplained;
  bool someStepJoins = false;
  // Pairs of names that the near-miss check may compare, over all steps.
  std::size_t namePairsLeft = std::size_t{1} << 22;
  for (std::size_t i = 1; i < named.size(); ++i) {
    const Operand& right = operands_.at(named[i]);
    const std::size_t width = resultIndex.size();
    const auto last = lastStep.find(named[i]);
    StepPlan step;
    step.right = &right;
    step.leftWidth = width;
    step.pairing = last != lastStep.end() && steps_[last->second].leftWidth == width
                       ? steps_[last->second].pairing
                       : pairAttributes(resultIndex, right.attributes);
    step.placement = placement_.at(named[i]);
    if (step.placement == Placement::Spilled) {
      step.share = share_;
      const TableBlock& block = *right.block;
      step.partitions = memory_plan::partitionsFor(
          memory_plan::spilledCost(block.bodySize, block.rowCount, right.attributes.size()), share_,
          !step.pairing.rightKeys.empty());
    } else if (std::find(held_.begin(), held_.end(), &right) == held_.end()) {
      held_.push_back(&right);
    }
    lastStep[named[i]] = steps_.size();
    steps_.push_back(std::move(step));
    const StepPlan& planned = steps_.back();
    if (planned.isCartesian()) {
      const std::size_t before = warnings_.count();
      warnTypeMismatch(i, resultIndex, origin, right, warnings_);
      warnNearMissNames(i, result_, origin, right, warnings_, namePairsLeft);
      if (warnings_.count() == before) unexplained.push_back(i);
    } else {
      someStepJoins = true;
    }
    for (const std::uint32_t k : planned.pairing.kept) {
      resultIndex.append(right.attributes.names[k], right.attributes.types[k]);
      result_.names.push_back(right.attributes.names[k]);
      result_.types.push_back(right.attributes.types[k]);
      origin.push_back(right.block);
    }
  }
  if (someStepJoins) {
    for (const std::size_t i : unexplained) warnProductInJoins(i, *first_, *steps_[i - 1].right, warnings_);
  }
  // The segments, cut at the spilling steps.
  std::size_t from = 0;
  std::size_t width = first_->attributes.size();
  for (std::size_t s = 0; s < steps_.size(); ++s) {
    if (steps_[s].placement != Placement::Spilled) continue;
    segments_.push_back(SegmentBounds{from, s, width});
    from = s + 1;
    width = steps_[s].resultWidth();
  }
  segments_.push_back(SegmentBounds{from, steps_.size(), width});
}

}  // namespace natjoin
