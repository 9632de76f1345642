#include "row_checks/spaced_keys.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errors/diagnostics.hpp"
#include "format/line_reader.hpp"
#include "format/row_chunks.hpp"
#include "format/slices.hpp"
#include "format/split.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

namespace {

// A longer value is not hashed: keys that long are not typed by hand.
constexpr std::size_t kLongestValue = 1024;

// Looked up by a view of the stripped text, which makes no string.
struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

std::string_view stripped(std::string_view value) {
  const std::size_t begin = value.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return value.substr(begin, value.find_last_not_of(" \t") + 1 - begin);
}

// A value of the column, with its line.
struct Value {
  std::string text;
  std::size_t line = 0;
  std::string row;  // the line, as a warning shows it
};

// Calls f(value, line, row) for the column's value in each of the table's
// first `limit` rows, until f returns true; returns whether it did.
template <typename F>
bool eachValue(const std::string& file, const ByteSource& input, KeyColumn key, std::size_t limit, F&& f) {
  const TableBlock& block = *key.table->block;
  RowChunks chunks(file, block, input, memory_plan::kChunk, true);
  std::vector<std::string_view> values;
  std::size_t rows = 0;
  while (const auto chunk = chunks.next()) {
    LineReader lines(chunk->text, chunk->firstLine);
    while (const auto line = lines.next()) {
      if (rows++ == limit) return false;
      values.clear();
      if (splitFirstPieces(*line, key.column + 1, values) <= key.column) continue;
      const std::string_view value = values[key.column];
      if (value.size() <= kLongestValue && f(value, lines.lineNumber(), *line)) return true;
    }
  }
  return false;
}

}  // namespace

bool warnSpacedKey(const std::string& file, const ByteSource& input, std::size_t step, KeyColumn left,
                   KeyColumn right, Warnings& warnings) {
  // The values of the table with fewer rows, by their stripped text.
  const bool leftHashed = left.table->block->rowCount <= right.table->block->rowCount;
  const KeyColumn hashed = leftHashed ? left : right;
  const KeyColumn scanned = leftHashed ? right : left;
  // A hashed value keeps its text only where spaces make it other than its
  // key, and its row is read again once it is the one named.
  struct Hashed {
    std::string spaced;
    std::size_t line = 0;
  };
  std::unordered_map<std::string, Hashed, ViewHash, std::equal_to<>> byStripped;
  eachValue(file, input, hashed, kHashed, [&](std::string_view value, std::size_t line, std::string_view) {
    const std::string_view key = stripped(value);
    byStripped.try_emplace(std::string(key),
                           Hashed{key.size() == value.size() ? "" : std::string(value), line});
    return false;
  });
  std::optional<Value> scannedValue;
  std::optional<Value> hashedValue;
  const bool found = eachValue(file, input, scanned, kScanned,
                               [&](std::string_view value, std::size_t line, std::string_view row) {
                                 const auto match = byStripped.find(stripped(value));
                                 if (match == byStripped.end()) return false;
                                 const Hashed& h = match->second;
                                 const std::string& text = h.spaced.empty() ? match->first : h.spaced;
                                 if (text == value) return false;
                                 scannedValue = Value{std::string(value), line, std::string(shownPart(row))};
                                 hashedValue = Value{text, h.line, ""};
                                 return true;
                               });
  if (!found) return false;
  eachValue(file, input, hashed, kHashed, [&](std::string_view, std::size_t line, std::string_view row) {
    if (line != hashedValue->line) return false;
    hashedValue->row = shownPart(row);
    return true;
  });
  if (!found) return false;
  const Value& l = leftHashed ? *hashedValue : *scannedValue;
  const Value& r = leftHashed ? *scannedValue : *hashedValue;
  // The warning is at the value with spaces around it: the left one where both have.
  const bool atLeft = l.text != stripped(l.text);
  warnings.add(WarningKind::SpacedKey, [&] {
    const Value& at = atLeft ? l : r;
    const Value& other = atLeft ? r : l;
    Warning w;
    w.kind = WarningKind::SpacedKey;
    w.line = at.line;
    w.what = "step " + std::to_string(step) + " gives no rows, but " + quoted(l.text) + " of attribute " +
             quoted(right.table->attributes.names[right.column]) + " in table " +
             quoted(left.table->block->name) + " and " + quoted(r.text) + " in table " +
             quoted(right.table->block->name) + " are equal once the spaces around them are stripped";
    w.text = at.row;
    w.table = right.table->block;
    w.step = step;
    w.notes.push_back(warnings.lineShown(other.line, other.row));
    w.notes.push_back(
        "  a space next to a comma is part of the value: write the values without spaces around them");
    return w;
  });
  return true;
}

}  // namespace natjoin
