/*
 * Checks the width of a table's rows in stretches that may run on several threads. A worker gets
 * empty findings from RowCheck::start(), fills them from its stretch with lines numbered from 0,
 * and hands them to the drain. The drain absorbs them in row order, which turns those numbers into
 * lines of the file, and finish() then compares the total with the expected count.
 */
#include "row_checks/row_check.hpp"

#include <vector>

#include "errors/diagnostics.hpp"
#include "exec/ordered_stretches.hpp"
#include "format/line_reader.hpp"
#include "format/split.hpp"

namespace natjoin {

// When gathering, a short row counts as taken, so the rows after it keep their right numbers.
// Otherwise it stays out of rows_, which is then its own index in the stretch.
bool RowFindings::takeShort(std::string_view line, std::size_t found) {
  if (!everyShortRow_) {
    shortRow_ = ShortRow{rows_, std::string(line), found};
    return false;
  }
  if (shortRows_.size() < ShortRows::kShown) shortRows_.push_back(ShortRow{rows_, std::string(line), found});
  ++shortCount_;
  ++rows_;
  return true;
}

RowFindings::RowFindings(const LineOrigins& file, const Operand& operand, const NamedTables* named,
                         bool everyShortRow, std::string_view text)
    : width_(operand.attributes.size()), everyShortRow_(everyShortRow) {
  if (named == nullptr) return;
  warnings_ = std::make_unique<Warnings>(file);
  watch_.emplace(operand, *named, *warnings_);
  watch_->rows(text);
}

// Reads only members set at construction, not rows_, so workers may call it while absorb() moves
// rows_ on.
RowFindings RowCheck::start(std::string_view text) const {
  return RowFindings(file_, operand_, named_, shortRows_ != nullptr, text);
}

void RowCheck::absorb(const RowFindings& found) {
  // Every line of a table's body is a row, so the rows before the stretch
  // place it.
  const std::size_t firstLine = operand_.block->firstRowLine + rows_;
  if (found.shortRow()) {
    const ShortRow& row = *found.shortRow();
    // Set before the throw, so that a caller catching the error can tell a short row from other
    // failures.
    foundShortRow_ = true;
    throw shortRow(file_, operand_, firstLine + row.line, row.text, row.found);
  }
  if (shortRows_ != nullptr) {
    for (const ShortRow& row : found.shortRows())
      shortRows_->add(operand_, ShortRow{firstLine + row.line, row.text, row.found});
    // The stretch kept only its first few: of 5 short rows, 3 are added above and 2 are just
    // counted here.
    shortRows_->countMore(found.shortCount() - found.shortRows().size());
  }
  if (found.watch() != nullptr) watch_->absorb(*found.watch(), *found.warnings(), firstLine);
  rows_ += found.rows();
}

void RowCheck::finish(std::size_t expectedRows) {
  if (rows_ != expectedRows) throw changedWhileRead(file_.file());
  if (watch_) watch_->finish();
  finished_ = true;
}

namespace {

// Shows every row of `rows` to `found`, until a short one that ends them.
void checkStretch(std::string_view rows, std::size_t width, RowFindings& found) {
  std::vector<std::string_view> none;  // no value is kept: a row is only measured
  LineReader lines(rows, 0);
  while (const auto line = lines.next()) {
    if (!found.take(*line, splitRow(*line, width, 0, none))) return;
  }
}

// Absorbs each stretch's findings in the order of the rows; a check makes
// no output.
struct CheckDrain {
  RowCheck& check;
  void append(std::string_view) {}
  void stretchDone(std::size_t, RowFindings&& found) { check.absorb(found); }
};

}  // namespace

void checkRows(const LineOrigins& file, const Operand& operand, RowChunks chunks, std::size_t stretch,
               std::size_t expectedRows, const NamedTables* named, Warnings& warnings, unsigned threads,
               ShortRows* shortRows) {
  ShortRows own;
  // RowCheck gets a gathering either way, so absorb() does not throw at the first short row here.
  RowCheck check(file, operand, named, warnings, shortRows != nullptr ? shortRows : &own);
  CheckDrain drain{check};
  const std::size_t width = operand.attributes.size();
  auto makeWorker = [&](auto&) {
    return [&](std::string_view rows) {
      RowFindings found = check.start(rows);
      checkStretch(rows, width, found);
      return found;
    };
  };
  runInOrder([&] { return chunks.next(); }, stretch, threads, makeWorker, drain, [] {});
  // Runs before the short rows are raised, so a changed input is reported in preference to them.
  check.finish(expectedRows);
  if (!own.empty()) own.raise(file);
}

}  // namespace natjoin
