// The reference that the fuzz target's check holds the tool to. It works
// out from the bytes what the output must be, by the plainest means: the
// input is cut into lines and blocks here, and the query is folded left to
// right through a nested loop over whole tables. Only the splitting of the
// query line, of a header line and of a value line is borrowed from the
// driver's reader; the join is not.
#include "reference_join.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "check_failure.hpp"
#include "check_run.hpp"
#include "format/header_line.hpp"
#include "format/line_reader.hpp"
#include "format/query_line.hpp"
#include "format/split.hpp"

namespace natjoin::check {
namespace {

struct Block {
  std::string_view header;
  std::vector<std::string_view> rows;
};

// Reads a named table: the first block bearing the name, its header well
// formed and every row holding at least as many values as the header lists.
// Rows are cut to that many values. Nothing when the table is unfit, with
// the reason in why.
std::optional<RefTable> readNamed(const std::vector<Block>& blocks, std::string_view name, std::string& why) {
  const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) {
    return b.header.substr(0, b.header.find('(')) == name;
  });
  if (block == blocks.end()) {
    why = "no table is named " + escaped(name);
    return std::nullopt;
  }
  const HeaderLine header = parseHeader(block->header);
  const auto commas = std::count(block->header.begin(), block->header.end(), ',');
  if (header.names.empty() || header.endsInComma ||
      static_cast<std::size_t>(commas) + 1 != header.names.size()) {
    why = "the header of table " + escaped(name) + " is malformed";
    return std::nullopt;
  }
  RefTable table{header.names, header.types, {}};
  const std::size_t width = table.names.size();
  for (const std::string_view line : block->rows) {
    Row values;
    splitAtCommas(line, values);
    if (values.size() < width) {
      why = "table " + escaped(name) + " has a short row " + escaped(line);
      return std::nullopt;
    }
    values.resize(width);
    table.rows.push_back(std::move(values));
  }
  return table;
}

}  // namespace

Expected reference(std::string_view bytes) {
  Expected e;
  const std::size_t firstEnd = bytes.find('\n');
  e.lineEnd =
      firstEnd != std::string_view::npos && firstEnd > 0 && bytes[firstEnd - 1] == '\r' ? "\r\n" : "\n";

  // Line 1 is the query. Then blocks: a header line after any blank lines,
  // then value lines up to a blank line.
  LineReader lines(bytes);
  const std::string_view queryLine = lines.next().value_or(std::string_view());
  std::vector<Block> blocks;
  bool inBlock = false;
  while (const auto line = lines.next()) {
    if (line->empty()) {
      inBlock = false;
    } else if (inBlock) {
      blocks.back().rows.push_back(*line);
    } else {
      blocks.push_back(Block{*line, {}});
      inBlock = true;
    }
  }

  const std::vector<std::string_view> names = parseQuery(queryLine);
  if (names.empty()) {
    e.why = "the query names no table";
    return e;
  }
  std::vector<RefTable> operands;
  for (const std::string_view name : names) {
    if (name.empty()) {
      e.why = "the query holds an empty name";
      return e;
    }
    auto table = readNamed(blocks, name, e.why);
    if (!table) return e;
    operands.push_back(std::move(*table));
  }

  // The fold. Once a count passes the limit only headings are carried on.
  // The limit counts the first table's rows and each step's result rows, as
  // the tool counts them once the limit is set; a right operand's own rows
  // are read when the Query is built, before that.
  e.name = names.size() == 1 ? std::string(names.front()) : "result";
  e.names.assign(names.begin(), names.end());
  e.operands = operands;
  RefTable left = std::move(operands.front());
  bool past = left.rows.size() > kCheckRowLimit;
  e.counts.push_back(left.rows.size());
  for (std::size_t k = 1; k < operands.size(); ++k) {
    const RefTable& right = operands[k];
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<bool> joinedOn(right.names.size(), false);
    for (std::size_t i = 0; i < left.names.size(); ++i) {
      for (std::size_t j = 0; j < right.names.size(); ++j) {
        if (left.names[i] == right.names[j] && left.types[i] == right.types[j]) {
          pairs.emplace_back(i, j);
          joinedOn[j] = true;
        }
      }
    }
    RefTable next{left.names, left.types, {}};
    for (std::size_t j = 0; j < right.names.size(); ++j) {
      if (joinedOn[j]) continue;
      next.names.push_back(right.names[j]);
      next.types.push_back(right.types[j]);
    }
    for (const Row& l : left.rows) {
      for (const Row& r : right.rows) {
        if (past) break;
        const bool match =
            std::all_of(pairs.begin(), pairs.end(), [&](const auto& p) { return l[p.first] == r[p.second]; });
        if (!match) continue;
        if (next.rows.size() == kCheckRowLimit) {
          past = true;
          break;
        }
        Row row = l;
        for (std::size_t j = 0; j < right.names.size(); ++j) {
          if (!joinedOn[j]) row.push_back(r[j]);
        }
        next.rows.push_back(std::move(row));
      }
    }
    if (past) next.rows.clear();
    e.counts.push_back(next.rows.size());
    left = std::move(next);
  }
  e.result = std::move(left);
  e.outcome = past ? Expected::Outcome::PastRowLimit : Expected::Outcome::Result;
  if (past) e.operands.clear();
  return e;
}

std::string headerLine(const Expected& e) {
  const auto& names = e.result.names;
  std::string line = e.name + "(";
  for (std::size_t k = 0; k < names.size(); ++k) {
    line += names[k] + " " + e.result.types[k] + (k + 1 < names.size() ? ", " : ")");
  }
  return line + e.lineEnd;
}

std::string valueLine(const Row& row, std::string_view lineEnd) {
  std::string line;
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k > 0) line += ',';
    line += row[k];
  }
  line += lineEnd;
  return line;
}

// Whether readTable gives the result back as it was written. It does unless
//  - the table name holds "(" or a comma, or an attribute name or type holds
//    a comma: the name would end early, or the header would declare more
//    attributes than it lists and the splits would move;
//  - an attribute name holds a space: a name ends at the first space;
//  - an attribute after the first has an empty name: the spaces after ", "
//    are skipped, and with them the space that stands before the type;
//  - a value holds a comma, or a row's last value is empty: a trailing comma
//    adds no value, and a one-value row of "" is a blank line that ends the
//    table;
//  - with "\n" line ends, a row's last value ends in "\r": the reader takes
//    "\r\n" as the line end.
// (The reader gives no value with a comma and no accepted name with "(";
// both are tested anyway so that the check never asserts what the form
// cannot hold.)
bool textFormHolds(const Expected& e) {
  const auto has = [](std::string_view s, char c) { return s.find(c) != std::string_view::npos; };
  if (has(e.name, '(') || has(e.name, ',')) return false;
  for (std::size_t k = 0; k < e.result.names.size(); ++k) {
    const std::string& name = e.result.names[k];
    if (has(name, ',') || has(name, ' ') || has(e.result.types[k], ',') || (k > 0 && name.empty()))
      return false;
  }
  for (const Row& row : e.result.rows) {
    if (std::any_of(row.begin(), row.end(), [&](std::string_view v) { return has(v, ','); })) return false;
    const std::string_view last = row.back();
    if (last.empty() || (e.lineEnd == "\n" && last.back() == '\r')) return false;
  }
  return true;
}

}  // namespace natjoin::check
