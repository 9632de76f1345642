/*
 * Looks each right attribute up in an index of the left list, then sorts the matches into left
 * order.
 */
#include "table/pairs.hpp"

#include <algorithm>

namespace natjoin {

std::vector<Quad> findPairs(const AttributeList& left, const AttributeList& right) {
  const AttributeIndex leftIndex(left);
  std::vector<Quad> pairs;
  for (std::size_t j = 0; j < right.size(); ++j) {
    if (const auto* at = leftIndex.find(right.names[j], right.types[j])) {
      for (const std::uint32_t i : *at) {
        pairs.push_back(
            Quad{left.names[i], left.types[i], static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)});
      }
    }
  }
  // The loop emits pairs by rising j, so a stable sort on i alone keeps j ascending within equal
  // i.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Quad& a, const Quad& b) { return a.leftIndex < b.leftIndex; });
  return pairs;
}

}  // namespace natjoin
