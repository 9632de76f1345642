#include <map>
#include <ostream>
#include <unordered_map>

#include "driver/diagnostics.hpp"
#include "driver/query.hpp"

namespace natjoin {

namespace {

// How many runs of positions, and how many mismatched attributes, one step
// lists at most: a header that repeats a name thousands of times must not
// make the explanation cost more than the join.
constexpr std::size_t kRunsShown = 8;
constexpr std::size_t kMismatchesShown = 8;

// "position 3", "positions 0-999", "positions 0, 2, 4-6".
std::string positions(const std::vector<std::size_t>& at) {
  std::string text = at.size() == 1 ? "position " : "positions ";
  std::size_t runs = 0;
  for (std::size_t i = 0; i < at.size();) {
    std::size_t j = i;
    while (j + 1 < at.size() && at[j + 1] == at[j] + 1) ++j;
    if (runs == kRunsShown) {
      text += ", \u2026 (";
      text += std::to_string(at.size());
      text += " in all)";
      break;
    }
    if (runs > 0) text += ", ";
    text += std::to_string(at[i]);
    if (j > i) {
      text += '-';
      text += std::to_string(at[j]);
    }
    ++runs;
    i = j + 1;
  }
  return text;
}

// The positions of each attribute of a heading, by name and then type.
using Attributes = std::map<std::string_view, std::map<std::string_view, std::vector<std::size_t>>>;

Attributes attributesOf(const Heading& h) {
  Attributes byName;
  for (std::size_t i = 0; i < h.size(); ++i) byName[h.names[i]][h.types[i]].push_back(i);
  return byName;
}

std::string attribute(std::string_view name, std::string_view type) {
  return printable(name) + " " + printable(type);
}

// The pairs of one step, grouped by attribute, and the attributes that share
// a name but differ in type: the usual reason a join meant to be natural
// becomes a Cartesian product.
void explainPairs(std::string& out, const Heading& left, const Heading& right) {
  const Attributes leftAttributes = attributesOf(left);
  std::size_t mismatches = 0;
  std::string mismatchText;
  for (const auto& [name, rightTypes] : attributesOf(right)) {
    const auto sameName = leftAttributes.find(name);
    if (sameName == leftAttributes.end()) continue;
    for (const auto& [type, rightAt] : rightTypes) {
      const auto paired = sameName->second.find(type);
      if (paired != sameName->second.end()) {
        out += "  pair: " + attribute(name, type) + " (left " + positions(paired->second) + ", right " +
               positions(rightAt) + ")\n";
      }
      for (const auto& [leftType, leftAt] : sameName->second) {
        if (leftType == type) continue;
        if (++mismatches > kMismatchesShown) continue;
        mismatchText += "  not paired, types differ: " + attribute(name, leftType) + " (left " +
                        positions(leftAt) + ") vs " + attribute(name, type) + " (right " + positions(rightAt) +
                        ")\n";
      }
    }
  }
  out += mismatchText;
  if (mismatches > kMismatchesShown) {
    out += "  and " + plural(mismatches - kMismatchesShown, "more attribute") + " whose types differ\n";
  }
}

}  // namespace

std::string Query::explain(const std::vector<std::uint64_t>& counts) const {
  std::string out = "table " + quoted(first_.block->name) + " (line " + std::to_string(first_.block->headerLine) +
                    "): " + plural(counts[0], "row") + "\n";
  Heading left = first_.heading;
  std::string leftName = quoted(first_.block->name);
  for (std::size_t s = 0; s < steps_.size(); ++s) {
    const JoinStep& step = *steps_[s];
    const Operand& right = *rights_[s];
    out += "step " + std::to_string(s + 1) + ": " + leftName + " with " + quoted(right.block->name) + " (line " +
           std::to_string(right.block->headerLine) + ", " + plural(step.rightRowCount(), "row") + ")\n";
    explainPairs(out, left, right.heading);
    out += std::string("  ") + (step.isCartesian() ? "Cartesian product (no attribute pairs)" : "natural join") +
           ": " + plural(counts[s + 1], "row") + "\n";
    left = step.resultHeading(left, right.heading);
    leftName = "result";
  }
  return out;
}

}  // namespace natjoin
