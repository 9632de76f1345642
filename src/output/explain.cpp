#include "output/explain.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "errors/diagnostics.hpp"

namespace natjoin {

namespace {

// How many runs of positions, and how many mismatched attributes, one step
// lists at most: a header that repeats a name thousands of times must not
// make the explanation cost more than the join.
constexpr std::size_t kRunsShown = 8;
constexpr std::size_t kMismatchesShown = 8;

// A count and its noun, its digits grouped as the progress line groups
// them: "1 row", "60,000 rows".
std::string counted(std::uint64_t n, std::string_view noun) {
  return grouped(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

// Positions as warnings name them, from 1: "position 3", "positions
// 1-1,000", "positions 1, 3, 5-7". `at` holds them from 0.
std::string positions(const std::vector<std::uint32_t>& at) {
  std::string text = at.size() == 1 ? "position " : "positions ";
  std::size_t runs = 0;
  for (std::size_t i = 0; i < at.size();) {
    std::size_t j = i;
    while (j + 1 < at.size() && at[j + 1] == at[j] + 1) ++j;
    if (runs == kRunsShown) {
      text += ", \u2026 (";
      text += grouped(at.size());
      text += " in all)";
      break;
    }
    if (runs > 0) text += ", ";
    text += grouped(std::uint64_t{at[i]} + 1);
    if (j > i) {
      text += '-';
      text += grouped(std::uint64_t{at[j]} + 1);
    }
    ++runs;
    i = j + 1;
  }
  return text;
}

std::string attribute(std::string_view name, std::string_view type) {
  return printable(name) + " " + printable(type);
}

// The pairs of one step, grouped by attribute, and the attributes that share
// a name but differ in type: the usual reason a join meant to be natural
// becomes a Cartesian product.
void explainPairs(std::string& out, const AttributeIndex& left, const AttributeList& right) {
  // The right operand's attributes by name, then type, in order of name.
  std::map<std::string_view, std::map<std::string_view, std::vector<std::uint32_t>>> rightByName;
  for (std::size_t j = 0; j < right.size(); ++j) {
    rightByName[right.names[j]][right.types[j]].push_back(static_cast<std::uint32_t>(j));
  }
  std::size_t mismatches = 0;
  std::string mismatchText;
  for (const auto& [name, rightTypes] : rightByName) {
    const auto* leftTypes = left.typesOf(name);
    if (leftTypes == nullptr) continue;
    for (const auto& [type, rightAt] : rightTypes) {
      for (const AttributeIndex::Typed& l : *leftTypes) {
        if (l.type == type) {
          out += "  pair: " + attribute(name, type) + " (left " + positions(l.positions) + ", right " +
                 positions(rightAt) + ")\n";
        } else if (++mismatches <= kMismatchesShown) {
          mismatchText += "  not paired, types differ: " + attribute(name, l.type) + " (left " +
                          positions(l.positions) + ") vs " + attribute(name, type) + " (right " +
                          positions(rightAt) + ")\n";
        }
      }
    }
  }
  out += mismatchText;
  if (mismatches > kMismatchesShown) {
    out += "  and " + counted(mismatches - kMismatchesShown, "more attribute") + " whose types differ\n";
  }
}

// The kept warnings about the stage's table, unless an earlier stage listed
// that table's, and about the step (0 for the first table), one line each.
void explainWarnings(std::string& out, const LineOrigins& lines, const Warnings& warnings,
                     const TableBlock* table, std::size_t step, std::set<const TableBlock*>& listed) {
  const bool tableListed = !listed.insert(table).second;
  for (const Warning& w : warnings.kept()) {
    if ((w.step == 0 && w.table == table && !tableListed) || (step != 0 && w.step == step)) {
      out += "  warning: " + lines.lineName(w.line) + ": " + w.what + "\n";
    }
  }
}

}  // namespace

// Where a step's right operand was, in a query where some step spilled:
// held, or spilled and how (its partitions, the chunks of right rows they
// were joined in, the bytes it wrote). A query where none spilled says
// nothing of it.
void explainSpill(std::string& out, const Run& checked, std::size_t s) {
  const SpilledSteps* spilled = checked.spilled();
  if (spilled == nullptr) return;
  const auto& reports = spilled->reports();
  const auto report =
      std::find_if(reports.begin(), reports.end(), [&](const SpillReport& r) { return r.step == s; });
  if (report == reports.end()) {
    out += "  held: its right operand fit the memory budget\n";
  } else {
    out += "  spilled: its right operand did not fit the memory budget; joined in " +
           counted(report->partitions, "partition") + ", " + counted(report->chunks, "chunk") +
           " of right rows, with " + grouped(report->written) + " bytes written to spill files\n";
  }
  if (s + 1 == checked.query().stepCount()) {
    const SpillStore& store = checked.query().spillStore();
    out += "spill files: " + grouped(store.written.load()) + " bytes written, " + grouped(store.read.load()) +
           " bytes read\n";
  }
}

std::string explain(const Run& checked, const std::vector<std::uint64_t>& counts) {
  const Query& query = checked.query();
  const Operand& first = query.first();
  const LineOrigins& lines = query.origins();
  std::string out = "table " + quoted(first.block->name) + " (" + lines.lineName(first.block->headerLine) +
                    "): " + counted(counts[0], "row") + "\n";
  std::set<const TableBlock*> listed;
  explainWarnings(out, lines, checked.warnings(), first.block, 0, listed);
  // The attributes of each step's left operand, grown as the result grows.
  AttributeIndex left(first.attributes);
  std::string leftName = quoted(first.block->name);
  // Where each table's pairs were last listed in `out`, and the left width
  // then. The pairs depend only on the left attributes, which only grow, and
  // the table, so a table met again at the same width repeats that text:
  // a query that names a wide table many times copies it, not rebuilds it.
  struct Listed {
    std::size_t leftWidth = 0;
    std::size_t at = 0;
    std::size_t size = 0;
  };
  std::unordered_map<const TableBlock*, Listed> pairsListed;
  for (std::size_t s = 0; s < query.stepCount(); ++s) {
    const JoinStep& step = query.shape(s);
    const Operand& right = query.right(s);
    out += "step " + std::to_string(s + 1) + ": " + leftName + " with " + quoted(right.block->name) + " (" +
           lines.lineName(right.block->headerLine) + ", " + counted(right.block->rowCount, "row") + ")\n";
    const auto [found, added] = pairsListed.try_emplace(right.block);
    Listed& pairs = found->second;
    if (!added && pairs.leftWidth == left.size()) {
      // Reserved first, so that the text copied stays where it is.
      out.reserve(out.size() + pairs.size);
      out.append(out.data() + pairs.at, pairs.size);
    } else {
      const std::size_t at = out.size();
      explainPairs(out, left, right.attributes);
      pairs = Listed{left.size(), at, out.size() - at};
    }
    out += std::string("  ") +
           (step.isCartesian() ? "Cartesian product (no attribute pairs)" : "natural join") + ": " +
           counted(counts[s + 1], "row") + "\n";
    explainSpill(out, checked, s);
    explainWarnings(out, lines, checked.warnings(), right.block, s + 1, listed);
    for (const std::uint32_t k : step.kept())
      left.append(right.attributes.names[k], right.attributes.types[k]);
    leftName = "result";
  }
  return out;
}

}  // namespace natjoin
