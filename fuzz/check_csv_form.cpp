#include "check_csv_form.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check_failure.hpp"
#include "check_run.hpp"
#include "delimited/text_form_input.hpp"
#include "errors/error.hpp"
#include "output/csv_form.hpp"
#include "output/delimited_printer.hpp"
#include "output/output_writer.hpp"
#include "output/unescaped_form.hpp"
#include "query/query.hpp"

namespace natjoin::check {
namespace {

struct StringSink {
  std::string& text;
  void append(std::string_view bytes) { text.append(bytes); }
};

// A CSV row of these values, as natjoin writes one: quoted only where CSV
// needs it, and a row of one empty value as "". A value at the start of a
// file that begins with a byte order mark is quoted too, or a reader would
// skip the mark.
void appendCsvRow(std::string& out, const std::vector<std::string_view>& values, bool startsFile) {
  StringSink sink{out};
  if (values.size() == 1 && values[0].empty()) {
    out += "\"\"\n";
    return;
  }
  for (std::size_t v = 0; v < values.size(); ++v) {
    if (v > 0) out += ',';
    if (v == 0 && startsFile && values[v].starts_with("\xEF\xBB\xBF") && !CsvRow::needsQuotes(values[v])) {
      out += '"';
      out += values[v];
      out += '"';
    } else {
      CsvRow::appendValue(sink, values[v]);
    }
  }
  out += '\n';
}

}  // namespace

void checkCsvForm(const Expected& e) {
  if (e.outcome != Expected::Outcome::Result) return;
  // Each table once, as the file of its name.
  std::map<std::string, std::string> files;
  for (std::size_t t = 0; t < e.names.size(); ++t) {
    if (files.contains(e.names[t])) continue;
    const RefTable& table = e.operands[t];
    std::vector<std::string> columns;
    std::set<std::string> seen;
    for (std::size_t c = 0; c < table.names.size(); ++c) {
      columns.push_back(table.names[c] + " " + table.types[c]);
      if (!seen.insert(columns.back()).second) return;
    }
    std::string csv;
    appendCsvRow(csv, std::vector<std::string_view>(columns.begin(), columns.end()), true);
    for (const Row& row : table.rows) appendCsvRow(csv, row, false);
    files.emplace(e.names[t], std::move(csv));
  }
  std::vector<HeldText> sources;
  sources.reserve(e.names.size());
  std::vector<DelimitedTable> tables;
  for (const std::string& name : e.names) {
    sources.emplace_back(files.at(name));
    tables.push_back(DelimitedTable{name, name + ".csv", &sources.back()});
  }
  std::string spooled;
  std::string out;
  try {
    const std::vector<TableText> read =
        readTables(tables, Delimited::Csv, 2, [&](std::string_view bytes) { spooled.append(bytes); });
    const HeldText spool(spooled);
    const JoinedTables joined = joinTables("csv", e.names, read, spool);
    Query query(joined.origins, *joined.source, kCheckRowLimit);
    Run checked(query);
    writeOutputOn(1, out, checked, DelimitedPrinter<Unescaped<CsvRow>>(query, HeaderRow::Omitted), nullptr);
  } catch (const Error& err) {
    CHECK(false, std::string("the tables as CSV files were refused: ") + err.what());
  }
  std::string expected;
  for (const Row& row : e.result.rows) appendCsvRow(expected, row, false);
  CHECK(out == expected, "the tables as CSV files gave " + escaped(out) + ", expected " + escaped(expected));
}

}  // namespace natjoin::check
