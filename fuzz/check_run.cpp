// The check behind the fuzz target and the fuzz regression tests.
//
// The tool runs on the input as the command does (Query, its check, then
// writeOutput), into a string. Beside it, a reference (reference_join.cpp)
// works out from the same bytes what the output must be, by the plainest
// means, borrowing nothing of the tool's join.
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
//  (d) Run::count(), which --explain shows, gives the reference's row
//      count of the first table and of every step;
//  (e) Table::operator+, folding the same tables read with readTable, gives
//      the same result;
//  (f) the same tables as CSV files, joined as --csv joins them, give the
//      same rows (check_csv_form.cpp).
#include "check_run.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check_csv_form.hpp"
#include "check_failure.hpp"
#include "errors/error.hpp"
#include "format/query_line.hpp"
#include "format/slices.hpp"
#include "natjoin/table.hpp"
#include "output/output_writer.hpp"
#include "output/text_printer.hpp"
#include "query/query.hpp"
#include "reference_join.hpp"
#include "spill/spill_store.hpp"
#include "streamed_text.hpp"
#include "table/read.hpp"

namespace natjoin {
namespace {

using check::escaped;
using check::Expected;
using check::headerLine;
using check::reference;
using check::Row;
using check::textFormHolds;
using check::valueLine;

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
  check::setCheckedInput(bytes);
  const Expected e = reference(bytes);

  std::string out;
  std::string resultOnly;  // the output of --result-only
  std::string warnings;
  std::optional<std::string> error;
  std::vector<std::uint64_t> counts;
  try {
    Query query(LineOrigins("fuzz"), bytes, kCheckRowLimit);
    Run checked(query);
    counts = writeOutput(out, checked);
    CHECK(checked.count() == counts, "counting disagrees with the run that wrote");
    // The threaded writer must put out the same bytes, and --result-only
    // (threaded too) the same without the copy.
    std::string threaded;
    writeOutputInParallel(threaded, checked, 3);
    CHECK(threaded == out, "three threads wrote other bytes than one");
    writeOutputOn(3, resultOnly, checked, TextPrinter(query, InputCopy::Omitted), nullptr);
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
      Query query(LineOrigins("fuzz"), file, kCheckRowLimit, 2);
      Run checked(query);
      writeOutput(streamed, checked);
      streamedWarnings = checked.warnings().text();
    } catch (const Error& err) {
      streamedError = err.what();
    }
    CHECK(streamedError == error, "read as a file, the input gave another error, or none: " +
                                      streamedError.value_or("none") + " against " + error.value_or("none"));
    if (!error)
      CHECK(streamed == out && streamedWarnings == warnings, "read as a file, the input gave other bytes");
  }
  {
    // With a budget of one byte every step spills, into partitions of a
    // few rows each: the same bytes and warnings, or an error as well (a
    // count past the limit may be found at another step first).
    const testing::StreamedText file(bytes);
    HeldSpills spills;
    std::string spilled;
    std::string spilledWarnings;
    std::optional<std::string> spilledError;
    try {
      Query query(LineOrigins("fuzz"), file, kCheckRowLimit, 2, Slices{}, MemoryBudget{1, &spills});
      Run checked(query);
      writeOutput(spilled, checked);
      spilledWarnings = checked.warnings().text();
    } catch (const Error& err) {
      spilledError = err.what();
    }
    CHECK(spilledError.has_value() == error.has_value(),
          "spilled, the input gave another outcome: " + spilledError.value_or("none") + " against " +
              error.value_or("none"));
    if (error && error->find("more than") == std::string::npos) {
      CHECK(spilledError == error, "spilled, the input gave another error: " + spilledError.value_or("none"));
    }
    if (!error) CHECK(spilled == out && spilledWarnings == warnings, "spilled, the input gave other bytes");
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
  CHECK(counts == e.counts, "Run::count() gave " + countList(counts) + ", expected " + countList(e.counts));

  // (e) The table model's join.
  if (e.counts.size() > 1) checkOperatorPlus(bytes, e);

  // (f) The tables as CSV files.
  check::checkCsvForm(e);
}

}  // namespace natjoin
