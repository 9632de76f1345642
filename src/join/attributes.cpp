/*
 * Numbers attributes by position under name and type, then turns a right operand's columns into
 * one join step's keys, extra equalities and kept columns. pairAttributes() looks each right
 * column up in the left index, which must not change meanwhile.
 */
#include "join/attributes.hpp"

#include <algorithm>

namespace natjoin {

AttributeIndex::AttributeIndex(const AttributeList& attributes) {
  for (std::size_t i = 0; i < attributes.size(); ++i) append(attributes.names[i], attributes.types[i]);
}

void AttributeIndex::append(std::string_view name, std::string_view type) {
  std::vector<Typed>& types = byName_[name];
  const auto position = static_cast<std::uint32_t>(size_++);
  for (Typed& t : types) {
    if (t.type == type) {
      t.positions.push_back(position);
      return;
    }
  }
  // Growing this list may move its entries, so a pointer that find() gave for this name can dangle
  // afterwards.
  types.push_back(Typed{type, {position}});
}

const std::vector<AttributeIndex::Typed>* AttributeIndex::typesOf(std::string_view name) const {
  const auto found = byName_.find(name);
  return found == byName_.end() ? nullptr : &found->second;
}

const AttributeIndex::Positions* AttributeIndex::find(std::string_view name, std::string_view type) const {
  if (const auto* types = typesOf(name)) {
    for (const Typed& t : *types) {
      if (t.type == type) return &t.positions;
    }
  }
  return nullptr;
}

Pairing pairAttributes(const AttributeIndex& left, const AttributeList& right) {
  Pairing p;
  // The first right position of each paired (name, type) seen so far.
  std::unordered_map<const AttributeIndex::Positions*, std::uint32_t> firstRight;
  for (std::size_t j = 0; j < right.size(); ++j) {
    const auto position = static_cast<std::uint32_t>(j);
    const AttributeIndex::Positions* leftAt = left.find(right.names[j], right.types[j]);
    if (leftAt == nullptr) {
      p.kept.push_back(position);
      continue;
    }
    // The address of the index's position list stands for the (name, type), so a repeat needs no
    // second string comparison.
    const auto [seen, added] = firstRight.try_emplace(leftAt, position);
    if (!added) {
      p.rightSame.push_back({seen->second, position});
      continue;
    }
    p.leftKeys.push_back(leftAt->front());
    p.rightKeys.push_back(position);
    // Left a, b, a with right a, a, all of one type, gives key 0 against 0, leftSame {0, 2} and
    // rightSame {0, 1}.
    for (std::size_t k = 1; k < leftAt->size(); ++k) p.leftSame.push_back({leftAt->front(), (*leftAt)[k]});
  }
  return p;
}

}  // namespace natjoin
