/*
 * Looks for signs that a Cartesian product was meant to be a join: names that nearly match, a
 * product among real joins, and equal names with different types. The functions do not test that
 * the step is a product; the caller must call them only for one that is. Each adds at most one
 * warning a call, placed at the right table's header, and origin leads from a left attribute's
 * position back to the table whose header is shown beside it.
 */
#include "checks/step_check.hpp"

#include <algorithm>
#include <string>

#include "errors/diagnostics.hpp"
#include "findings/near_miss.hpp"

namespace natjoin {

void warnNearMissNames(std::size_t step, const AttributeList& left, std::span<const TableBlock* const> origin,
                       const Operand& right, Warnings& warnings, std::size_t& pairsLeft) {
  const std::vector<std::string>& rightNames = right.attributes.names;
  const std::size_t pairs = left.size() * rightNames.size();
  // A step is compared in full or not at all. With 1000 pairs left, a step of 40 by 30 names needs
  // 1200, so it is skipped and the allowance drops to 0, which also rules out a later step of 10
  // by 10.
  if (pairs > pairsLeft) {
    pairsLeft = 0;
    return;
  }
  pairsLeft -= pairs;
  // The right names form the outer loop, so the pair reported is the earliest right attribute with
  // a near match, taken with the earliest left one.
  for (std::size_t j = 0; j < rightNames.size(); ++j) {
    for (std::size_t p = 0; p < left.size(); ++p) {
      const NearMiss miss = nearMiss(left.names[p], rightNames[j]);
      if (miss == NearMiss::None) continue;
      warnings.add(WarningKind::NearMissName, [&] {
        const TableBlock& from = *origin[p];
        const TableBlock& to = *right.block;
        Warning w;
        w.kind = WarningKind::NearMissName;
        w.line = to.headerLine;
        w.what = "step " + std::to_string(step) + " is a Cartesian product, but attribute " +
                 quoted(left.names[p]) + " of table " + quoted(from.name) + " and " + quoted(rightNames[j]) +
                 " of table " + quoted(to.name) + " " + std::string(howTheyDiffer(miss));
        w.text = shownPart(to.header);
        w.table = &to;
        w.step = step;
        w.notes.push_back(warnings.lineShown(from.headerLine, from.header));
        w.notes.push_back(
            "  attributes pair only when name and type are equal; give both one name to join on it");
        return w;
      });
      return;
    }
  }
}

void warnProductInJoins(std::size_t step, const Operand& first, const Operand& right, Warnings& warnings) {
  const TableBlock& to = *right.block;
  // A table of one row repeats nothing and an empty one leaves no rows, so neither is worth a
  // warning.
  if (first.block->rowCount <= 1 || to.rowCount <= 1) return;
  warnings.add(WarningKind::ProductInJoins, [&] {
    Warning w;
    w.kind = WarningKind::ProductInJoins;
    w.line = to.headerLine;
    w.what = "step " + std::to_string(step) + " is a Cartesian product with table " + quoted(to.name) +
             ", which repeats each row so far " + std::to_string(to.rowCount) +
             " times, while the other steps join on attributes";
    w.text = shownPart(to.header);
    w.table = &to;
    w.step = step;
    w.notes.push_back("  no attribute of " + quoted(to.name) +
                      " has the name and type of one before it: is one of them misspelt?");
    return w;
  });
}

void warnTypeMismatch(std::size_t step, const AttributeIndex& left, std::span<const TableBlock* const> origin,
                      const Operand& right, Warnings& warnings) {
  // The right attributes whose name the left operand has: in a product,
  // always with another type.
  std::size_t shared = 0;
  std::size_t first = 0;
  for (std::size_t j = 0; j < right.attributes.size(); ++j) {
    if (left.typesOf(right.attributes.names[j]) == nullptr) continue;
    // The old value of shared is tested, so first is set once, at the first shared name, while the
    // count goes on for the note below.
    if (shared++ == 0) first = j;
  }
  if (shared == 0) return;
  warnings.add(WarningKind::TypeMismatch, [&] {
    const std::string_view name = right.attributes.names[first];
    const std::string_view rightType = right.attributes.types[first];
    // typesOf cannot return null here, since first was set only where it did not. If the left side
    // has the name with several types, the first entry is the one shown, and its first position
    // picks the table.
    const AttributeIndex::Typed& l = left.typesOf(name)->front();
    const TableBlock& from = *origin[l.positions.front()];
    const TableBlock& to = *right.block;
    Warning w;
    w.kind = WarningKind::TypeMismatch;
    w.line = to.headerLine;
    w.what = "step " + std::to_string(step) + " is a Cartesian product, but attribute " + quoted(name) +
             " is " + quoted(l.type) + " in table " + quoted(from.name) + " and " + quoted(rightType) +
             " in table " + quoted(to.name);
    w.text = shownPart(to.header);
    w.table = &to;
    w.step = step;
    w.notes.push_back(warnings.lineShown(from.headerLine, from.header));
    w.notes.push_back(
        std::string("  attributes pair only when name and type are equal") +
        (nearMiss(l.type, rightType) == NearMiss::Case ? ", and these types differ in case" : "") +
        "; give " + quoted(name) + " one type in both tables to join on it");
    // The attribute in the message is not counted again: 2 shared names give "1 more attribute
    // shares", 3 give the plural with "share".
    if (shared > 1) {
      w.notes.push_back("  " + plural(shared - 1, "more attribute") + (shared == 2 ? " shares" : " share") +
                        " a name but not the type; --explain lists them");
    }
    return w;
  });
}

}  // namespace natjoin
