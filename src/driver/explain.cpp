#include <ostream>
#include <unordered_map>

#include "driver/query.hpp"

namespace natjoin {

namespace {

// Attributes that share a name but differ in type: the usual reason a join
// meant to be natural becomes a Cartesian product.
void explainTypeMismatches(std::ostream& out, const Heading& left, const Heading& right) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> rightByName;
  for (std::size_t j = 0; j < right.size(); ++j) rightByName[right.names[j]].push_back(j);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto found = rightByName.find(left.names[i]);
    if (found == rightByName.end()) continue;
    for (const std::size_t j : found->second) {
      if (left.types[i] == right.types[j]) continue;
      out << "  not paired, types differ: " << left.names[i] << " " << left.types[i] << " (left position "
          << i << ") vs " << right.names[j] << " " << right.types[j] << " (right position " << j << ")\n";
    }
  }
}

}  // namespace

void Query::explain(std::ostream& out, const std::vector<std::uint64_t>& counts) const {
  out << "table " << first_.block->name << " (line " << first_.block->headerLine << "): " << counts[0]
      << (counts[0] == 1 ? " row" : " rows") << "\n";
  Heading left = first_.heading;
  std::string leftName(first_.block->name);
  for (std::size_t s = 0; s < steps_.size(); ++s) {
    const JoinStep& step = *steps_[s];
    const Operand& right = *rights_[s];
    out << "step " << s + 1 << ": " << leftName << " with " << right.block->name << " (line "
        << right.block->headerLine << ", " << step.rightRowCount()
        << (step.rightRowCount() == 1 ? " row" : " rows") << ")\n";
    for (const Quad& q : findPairs(left, right.heading)) {
      out << "  pair: " << q.attrib << " " << q.type << " (left position " << q.leftIndex
          << ", right position " << q.rightIndex << ")\n";
    }
    explainTypeMismatches(out, left, right.heading);
    out << "  " << (step.isCartesian() ? "Cartesian product (no attribute pairs)" : "natural join") << ": "
        << counts[s + 1] << (counts[s + 1] == 1 ? " row" : " rows") << "\n";
    left = step.resultHeading(left, right.heading);
    leftName = "result";
  }
}

}  // namespace natjoin
