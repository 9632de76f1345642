/*
 * Explains a Cartesian product whose operands share attribute names. One pass over the right
 * operand's names counts those the left index knows and remembers the first; if there are none,
 * nothing is added. Otherwise a callback handed to the warnings builds the message around that
 * first name, with both table headers and a hint.
 */
#include "query/step_check.hpp"

#include <algorithm>
#include <string>

#include "errors/diagnostics.hpp"

namespace natjoin {

namespace {

// Folds ASCII letters alone, whatever the locale; texts of different length are unequal.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

void warnTypeMismatch(std::size_t step, const AttributeIndex& left, std::span<const TableBlock* const> origin,
                      const Operand& right, Warnings& warnings) {
  // The right attributes whose name the left operand has: in a product,
  // always with another type.
  std::size_t shared = 0;
  std::size_t first = 0;
  for (std::size_t j = 0; j < right.attributes.size(); ++j) {
    // Only the name is looked up. The types are not compared, so the caller must know that the
    // step is a product.
    if (left.typesOf(right.attributes.names[j]) == nullptr) continue;
    if (shared++ == 0) first = j;
  }
  if (shared == 0) return;
  warnings.add(WarningKind::TypeMismatch, [&] {
    const std::string_view name = right.attributes.names[first];
    const std::string_view rightType = right.attributes.types[first];
    // The lookup cannot be null here, as the loop found this name. Where the left side has the
    // name with several types, the first is the one quoted.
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
    w.notes.push_back(lineShown(from.headerLine, from.header));
    w.notes.push_back(std::string("  attributes pair only when name and type are equal") +
                      (equalIgnoringCase(l.type, rightType) ? ", and these types differ in case" : "") +
                      "; give " + quoted(name) + " one type in both tables to join on it");
    // The first attribute is already described, so 3 shared names are reported as 2 more.
    if (shared > 1) {
      w.notes.push_back("  " + plural(shared - 1, "more attribute") + (shared == 2 ? " shares" : " share") +
                        " a name but not the type; --explain lists them");
    }
    return w;
  });
}

}  // namespace natjoin
