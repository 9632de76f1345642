// The check behind the fuzz target and the fuzz regression tests.
//
// The tool runs on the input as the command does (Query, its check, then
// writeOutput), into a string. Beside it, a reference works out from
// the same bytes what the output must be, by the plainest means: the input
// is cut into lines and blocks here, and the query is folded left to right
// through a nested loop over whole tables. Only the splitting of the query
// line, of a header line and of a value line is borrowed from the driver's
// reader; the join is not.
//
// Checked:
//  (a) the output begins with the input's bytes and one line end: "\r\n"
//      when the query line ends in CR LF, else "\n";
//  (b) the tool accepts exactly the inputs that the reference accepts, and
//      then writes the reference's result, row for row (and the same alone
//      with --result-only); a result that passes the row limit fails before
//      any of its rows is written;
//  (c) the result read back from the output with readTable is the same
//      table, whenever the text form can hold it (see textFormHolds);
//  (d) CheckedQuery::count(), which --explain shows, gives the reference's row
//      count of the first table and of every step;
//  (e) Table::operator+, folding the same tables read with readTable, gives
//      the same result.
#include "check_run.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.hpp"
#include "format/block.hpp"
#include "format/header_line.hpp"
#include "format/line_reader.hpp"
#include "format/query_line.hpp"
#include "io/output_writer.hpp"
#include "io/result_writer.hpp"
#include "natjoin/table.hpp"
#include "query/query.hpp"
#include "streamed_text.hpp"
#include "table/read.hpp"

namespace natjoin {
namespace {

// Bytes as a quoted string with C escapes, cut at `limit` bytes.
std::string escaped(std::string_view bytes, std::size_t limit = 600) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  if (bytes.size() > limit) out += " (" + std::to_string(bytes.size()) + " bytes in all)";
  return out;
}

// The input under check, shown with every failure.
std::string_view checkedInput;

[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n%s\ninput: %s\n", file, line, condition, detail.c_str(),
               escaped(checkedInput).c_str());
  std::fflush(stderr);
  std::abort();
}

// Aborts with the condition and the detail, which is built only on failure.
#define CHECK(condition, detail)                                      \
  do {                                                                \
    if (!(condition)) fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)

using Row = std::vector<std::string_view>;

struct RefTable {
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::vector<Row> rows;
};

// What the tool must do with an input.
struct Expected {
  enum class Outcome {
    Rejected,      // an Error
    PastRowLimit,  // every named table is well formed, but a row count passes the limit: an Error
    Result,        // the result table
  };
  Outcome outcome = Outcome::Rejected;
  std::string why;  // what is wrong with a rejected input
  std::string lineEnd;
  std::string name;                   // of the result table
  RefTable result;                    // its heading, and its rows with Outcome::Result
  std::vector<std::uint64_t> counts;  // with Outcome::Result: rows of the first table, then of each step
};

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

std::string listed(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& item : items) s += (s.empty() ? "" : " ") + escaped(item);
  return "[" + s + "]";
}

// The attributes and rows of `got` are those of the expected result; `what`
// says where `got` came from.
void checkSameResult(const Table& got, const Expected& e, const std::string& what) {
  CHECK(got.getAttribs() == e.result.names && got.getAttribsType() == e.result.types,
        what + " gave attributes " + listed(got.getAttribs()) + " " + listed(got.getAttribsType()) +
            ", expected " + listed(e.result.names) + " " + listed(e.result.types));
  CHECK(static_cast<std::size_t>(got.getRowNum()) == e.result.rows.size(),
        what + " gave " + std::to_string(got.getRowNum()) + " rows, expected " +
            std::to_string(e.result.rows.size()));
  for (std::int32_t r = 0; r < got.getRowNum(); ++r) {
    const std::vector<std::string> row = got.getRow(r);
    const Row& expected = e.result.rows[static_cast<std::size_t>(r)];
    CHECK(std::equal(row.begin(), row.end(), expected.begin(), expected.end()),
          what + " gave row " + std::to_string(r) + " " + listed(row) + ", expected " +
              escaped(valueLine(expected, "")));
  }
}

void checkReadBack(std::string_view afterCopy, const Expected& e) {
  StreamLines in(afterCopy);
  std::optional<Table> back = readTable(in);
  CHECK(back.has_value(), "no table read back from " + escaped(afterCopy));
  CHECK(back->getName() == e.name,
        "read back name " + escaped(back->getName()) + ", wrote " + escaped(e.name));
  CHECK(static_cast<std::size_t>(back->getAttribNum()) == e.result.names.size(),
        "read back " + std::to_string(back->getAttribNum()) + " declared attributes, wrote " +
            std::to_string(e.result.names.size()));
  checkSameResult(*back, e, "reading the result back");
  CHECK(!readTable(in).has_value(), "a second table read back after the result");
}

std::string countList(const std::vector<std::uint64_t>& counts) {
  std::string s;
  for (const std::uint64_t n : counts) s += (s.empty() ? "" : " ") + std::to_string(n);
  return "[" + s + "]";
}

// Folds the query's tables, the first block of each name as readTable reads
// it, through Table::operator+. Only for a query of two names or more.
void checkOperatorPlus(std::string_view bytes, const Expected& e) {
  StreamLines lines(bytes);
  const std::string_view queryLine = lines.next().value_or(std::string_view());
  std::vector<Table> tables;
  while (auto t = readTable(lines)) tables.push_back(std::move(*t));
  const auto byName = [&](std::string_view name) -> const Table& {
    return *std::find_if(tables.begin(), tables.end(), [&](const Table& t) { return t.getName() == name; });
  };
  const std::vector<std::string_view> names = parseQuery(queryLine);
  std::optional<Table> folded(byName(names.front()) + byName(names[1]));
  for (std::size_t k = 2; k < names.size(); ++k) {
    Table next = *folded + byName(names[k]);
    folded.emplace(std::move(next));
  }
  checkSameResult(*folded, e, "operator+");
}

}  // namespace

void checkRun(std::string_view bytes) {
  checkedInput = bytes;
  const Expected e = reference(bytes);

  std::string out;
  std::string resultOnly;  // the output of --result-only
  std::string warnings;
  std::optional<std::string> error;
  std::vector<std::uint64_t> counts;
  try {
    const Query query("fuzz", bytes, kCheckRowLimit);
    CheckedQuery checked(query);
    counts = writeOutput(out, checked);
    CHECK(checked.count() == counts, "counting disagrees with the run that wrote");
    // The threaded writer must put out the same bytes, and --result-only
    // (threaded too) the same without the copy.
    std::string threaded;
    writeOutputInParallel(threaded, checked, 3);
    CHECK(threaded == out, "three threads wrote other bytes than one");
    writeOutputInParallel(resultOnly, checked, 3, nullptr, InputCopy::Omitted);
    warnings = checked.warnings().text();
    CHECK(warnings.empty() == checked.warnings().empty(), "warnings counted but not shown, or the reverse");
  } catch (const Error& err) {
    error = err.what();
  }
  {
    // Read as a file, not held (its first table a chunk at a time, its
    // other tables copied out), the input gives the same error, or the
    // same bytes and warnings.
    const testing::StreamedText file(bytes);
    std::string streamed;
    std::string streamedWarnings;
    std::optional<std::string> streamedError;
    try {
      const Query query("fuzz", file, kCheckRowLimit, 2);
      CheckedQuery checked(query);
      writeOutput(streamed, checked);
      streamedWarnings = checked.warnings().text();
    } catch (const Error& err) {
      streamedError = err.what();
    }
    CHECK(streamedError == error, "read as a file, the input gave another error, or none: " +
                                      streamedError.value_or("none") + " against " + error.value_or("none"));
    if (!error) CHECK(streamed == out && streamedWarnings == warnings, "read as a file, the input gave other bytes");
  }

  const std::string header = headerLine(e);
  switch (e.outcome) {
    case Expected::Outcome::Rejected:
      CHECK(error.has_value(), "the tool accepted an input that it must reject: " + e.why);
      return;
    case Expected::Outcome::PastRowLimit:
      CHECK(error.has_value(),
            "a count passed the limit of " + std::to_string(kCheckRowLimit) + " rows without an error");
      CHECK((std::string(bytes) + e.lineEnd + header).starts_with(out),
            "rows were written before the count passed the limit; output after the copy: " +
                escaped(std::string_view(out).substr(std::min(out.size(), bytes.size()))));
      return;
    case Expected::Outcome::Result:
      CHECK(!error.has_value(), "the tool rejected a good input: " + error.value_or(""));
      break;
  }

  // (a) The copy and one line end.
  CHECK(std::string_view(out).starts_with(bytes), "the output does not begin with the input's bytes");
  CHECK(out.compare(bytes.size(), e.lineEnd.size(), e.lineEnd) == 0,
        "the copy is not followed by " + escaped(e.lineEnd) + ": " +
            escaped(std::string_view(out).substr(bytes.size(), 8)));

  // (b) The result, line by line; --result-only writes it alone.
  const std::string_view afterCopy = std::string_view(out).substr(bytes.size());
  CHECK(afterCopy.substr(e.lineEnd.size()) == resultOnly,
        "--result-only wrote " + escaped(resultOnly) + ", not what follows the copy");
  std::string_view written = afterCopy.substr(e.lineEnd.size());
  const auto takeLine = [&written] {
    const std::size_t end = written.find('\n');
    const std::string_view line = written.substr(0, end == std::string_view::npos ? written.size() : end + 1);
    written.remove_prefix(line.size());
    return line;
  };
  const std::string_view writtenHeader = takeLine();
  CHECK(writtenHeader == header, "result header " + escaped(writtenHeader) + ", expected " + escaped(header));
  for (std::size_t r = 0; r < e.result.rows.size(); ++r) {
    const std::string expected = valueLine(e.result.rows[r], e.lineEnd);
    const std::string_view line = takeLine();
    CHECK(line == expected, "result row " + std::to_string(r) + " of " +
                                std::to_string(e.result.rows.size()) + " is " + escaped(line) +
                                ", expected " + escaped(expected));
  }
  CHECK(written.empty(),
        "more follows the " + std::to_string(e.result.rows.size()) + " result rows: " + escaped(written));

  // (c) The result read back.
  if (textFormHolds(e)) checkReadBack(afterCopy, e);

  // (d) The counts.
  CHECK(counts == e.counts, "CheckedQuery::count() gave " + countList(counts) + ", expected " + countList(e.counts));

  // (e) The table model's join.
  if (e.counts.size() > 1) checkOperatorPlus(bytes, e);
}

}  // namespace natjoin
