#include "table/join.hpp"

#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>

#include "table/table.hpp"
#include "table/table_error.hpp"

namespace natjoin {

namespace {

struct AttributeKeyHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& k) const {
    const std::hash<std::string_view> h;
    return h(k.first) * 0x9E3779B97F4A7C15ULL ^ h(k.second);
  }
};

}  // namespace

std::vector<Quad> findPairs(const Heading& left, const Heading& right) {
  // Right positions by (name, type), ascending; linear in the two headings
  // instead of comparing every left attribute with every right one.
  std::unordered_map<std::pair<std::string_view, std::string_view>, std::vector<std::int32_t>,
                     AttributeKeyHash>
      rightPositions;
  for (std::size_t j = 0; j < right.size(); ++j) {
    rightPositions[{right.names[j], right.types[j]}].push_back(static_cast<std::int32_t>(j));
  }
  std::vector<Quad> pairs;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto found = rightPositions.find({left.names[i], left.types[i]});
    if (found == rightPositions.end()) continue;
    for (const std::int32_t j : found->second) {
      pairs.emplace_back(left.names[i], left.types[i], static_cast<std::int32_t>(i), j);
    }
  }
  return pairs;
}

JoinStep::JoinStep(const Heading& left, const Heading& right, const RowMatrix& rightRows, IndexCache* cache)
    : leftWidth_(left.size()), rightRows_(rightRows) {
  struct Attribute {
    std::vector<std::uint32_t> rightPositions;
    std::uint32_t firstLeft = kNone;
  };
  std::unordered_map<std::pair<std::string_view, std::string_view>, Attribute, AttributeKeyHash> byKey;
  for (std::size_t j = 0; j < right.size(); ++j) {
    byKey[{right.names[j], right.types[j]}].rightPositions.push_back(static_cast<std::uint32_t>(j));
  }
  std::vector<bool> paired(right.size(), false);
  std::vector<std::uint32_t> rightColumns;
  std::vector<ColumnPair> rightSame;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto found = byKey.find({left.names[i], left.types[i]});
    if (found == byKey.end()) continue;
    Attribute& a = found->second;
    const auto position = static_cast<std::uint32_t>(i);
    if (a.firstLeft != kNone) {
      leftSame_.push_back({a.firstLeft, position});
      continue;
    }
    a.firstLeft = position;
    leftColumns_.push_back(position);
    rightColumns.push_back(a.rightPositions.front());
    for (const std::uint32_t j : a.rightPositions) {
      paired[j] = true;
      if (j != a.rightPositions.front()) rightSame.push_back({a.rightPositions.front(), j});
    }
  }
  for (std::size_t j = 0; j < right.size(); ++j) {
    if (paired[j]) continue;
    kept_.push_back(static_cast<std::uint32_t>(j));
  }
  if (leftColumns_.empty()) return;
  index_ = cache != nullptr
               ? cache->get(rightRows_, std::move(rightColumns), std::move(rightSame))
               : std::make_shared<const KeyIndex>(rightRows_, std::move(rightColumns), std::move(rightSame));
}

Heading JoinStep::resultHeading(const Heading& left, const Heading& right) const {
  Heading result = left;
  for (const std::uint32_t j : kept_) {
    result.names.push_back(right.names[j]);
    result.types.push_back(right.types[j]);
  }
  return result;
}

namespace {

// The first attribNum attributes of a table, refusing a table that holds
// fewer than it declares.
Heading headingOf(const Table& t) {
  if (t.getAttribNum() < 0) throw TableError("table " + t.getName() + " has a negative attribute count");
  const auto count = static_cast<std::size_t>(t.getAttribNum());
  if (t.attribList().size() < count || t.typeList().size() < count) {
    throw TableError("table " + t.getName() + " has fewer attributes than it declares");
  }
  Heading h;
  h.names.assign(t.attribList().begin(), t.attribList().begin() + static_cast<std::ptrdiff_t>(count));
  h.types.assign(t.typeList().begin(), t.typeList().begin() + static_cast<std::ptrdiff_t>(count));
  return h;
}

// Views of the first `width` values of every row, in place.
RowMatrix matrixOf(const Table& t, std::size_t width) {
  RowMatrix m(width, t.storage());
  m.reserveRows(static_cast<std::size_t>(t.getRowNum()));
  std::vector<std::string_view> row;
  for (std::int32_t r = 0; r < t.getRowNum(); ++r) {
    if (t.rowSize(r) < width) {
      throw TableError("row " + std::to_string(r) + " of table " + t.getName() +
                       " has fewer values than the table declares");
    }
    row.clear();
    for (std::size_t k = 0; k < width; ++k) row.push_back(t.value(r, k));
    m.addRow(row);
  }
  return m;
}

}  // namespace

Table Table::operator+(const Table& right) const {
  const Heading leftHeading = headingOf(*this);
  const Heading rightHeading = headingOf(right);
  const RowMatrix leftRows = matrixOf(*this, leftHeading.size());
  const RowMatrix rightRows = matrixOf(right, rightHeading.size());
  const JoinStep step(leftHeading, rightHeading, rightRows);

  const Heading heading = step.resultHeading(leftHeading, rightHeading);
  // Both counts are at most INT32_MAX, so the sum fits in 64 bits.
  if (heading.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw TableError("join result would have more than 2147483647 attributes");
  }
  Table result("result", static_cast<std::int32_t>(heading.size()));
  result.setAttribs(heading.names, heading.types);

  std::vector<std::string_view> leftRow;
  std::vector<std::string_view> out;
  for (std::size_t a = 0; a < leftRows.rows(); ++a) {
    leftRow.clear();
    for (std::size_t k = 0; k < leftRows.width(); ++k) leftRow.push_back(leftRows.cell(a, k));
    for (std::uint32_t b = step.first(leftRow); b != JoinStep::kNone; b = step.next(b)) {
      out.assign(leftRow.begin(), leftRow.end());
      step.appendKept(b, out);
      result.insertRow(out);
    }
  }
  return result;
}

}  // namespace natjoin
