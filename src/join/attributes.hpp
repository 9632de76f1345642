#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace natjoin {

// The attributes of a join operand, exactly its declared count of them:
// names and types by position.
struct AttributeList {
  std::vector<std::string> names;
  std::vector<std::string> types;

  std::size_t size() const { return names.size(); }
};

// Two positions whose values must be equal.
using ColumnPair = std::pair<std::uint32_t, std::uint32_t>;

// The positions of each (name, type) of a growing list of attributes, kept
// up to date one attribute at a time, so that pairing a right operand with
// it costs the right operand's width, not the whole list's. Views only:
// the names and types must outlive the index and stay where they are.
class AttributeIndex {
 public:
  // The positions of one (name, type), ascending.
  using Positions = std::vector<std::uint32_t>;
  struct Typed {
    std::string_view type;
    Positions positions;
  };

  AttributeIndex() = default;
  explicit AttributeIndex(const AttributeList& attributes);

  // Adds the attribute at the next position.
  void append(std::string_view name, std::string_view type);
  std::size_t size() const { return size_; }

  // The positions of (name, type); null when there are none.
  const Positions* find(std::string_view name, std::string_view type) const;
  // Every type that name has, each with its positions; null when none.
  const std::vector<Typed>* typesOf(std::string_view name) const;

 private:
  // Most names have one type, so the types of a name are a short list.
  std::unordered_map<std::string_view, std::vector<Typed>> byName_;
  std::size_t size_ = 0;
};

// How one join step pairs a left operand with a right one. The rule: every
// left attribute and every right attribute that agree in name and type form
// a pair; rows match when every pair holds equal values. With a repeated
// name, the pairs of one (name, type) link all its left positions with all
// its right positions, so they agree exactly when all those positions hold
// one value: that takes one key column (the first left position against
// the first right position) and an equality per further position, not one
// comparison per pair. A right attribute in at least one pair is dropped
// from the result; every other one is kept.
struct Pairing {
  // One per paired (name, type), in the order of its first right position.
  std::vector<std::uint32_t> leftKeys;
  std::vector<std::uint32_t> rightKeys;
  std::vector<ColumnPair> leftSame;   // left positions that must hold equal values
  std::vector<ColumnPair> rightSame;  // right positions that must hold equal values
  std::vector<std::uint32_t> kept;    // right positions in the result, ascending

  auto operator<=>(const Pairing&) const = default;
};

Pairing pairAttributes(const AttributeIndex& left, const AttributeList& right);

}  // namespace natjoin
