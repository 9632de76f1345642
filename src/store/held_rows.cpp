// A held right operand's rows: split once into a RowMatrix, on several
// threads where that pays, checked as they are read.

#include "store/held_rows.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "checks/block_checks.hpp"
#include "errors/diagnostics.hpp"
#include "exec/parallel_for.hpp"
#include "format/line_reader.hpp"
#include "format/split.hpp"
#include "row_checks/short_rows.hpp"

namespace natjoin {

namespace {

// rowsOf() on several threads, for a table whose row count is within the
// limit. The table is cut into sections at line starts that the scan marked
// with the rows before them, so that each section's rows are split straight
// into their place in the matrix. Should the text held differ from the text
// scanned (the input changed in between), no row is set outside its
// section: the run fails instead.
RowMatrix rowsInParallel(const LineOrigins& file, const Operand& operand, RowWatch* watch, unsigned threads,
                         std::size_t sectionSize, ShortRows& shortRows) {
  const TableBlock& block = *operand.block;
  const std::size_t width = operand.attributes.size();
  struct Section {
    std::string_view text;
    std::size_t firstRow = 0;
    std::size_t rows = 0;
    std::unique_ptr<Warnings> warnings;
    std::optional<RowWatch> watch;
    ShortRows shortRows;
  };
  std::vector<Section> sections;
  std::size_t begin = 0;
  std::size_t firstRow = 0;
  auto cut = [&](std::size_t end, std::size_t endRow) {
    if (endRow < firstRow || (end < block.body.size() && block.body[end - 1] != '\n')) {
      throw changedWhileRead(file.file());
    }
    Section& section = sections.emplace_back();
    section.text = block.body.substr(begin, end - begin);
    section.firstRow = firstRow;
    section.rows = endRow - firstRow;
    begin = end;
    firstRow = endRow;
  };
  for (const RowMark& mark : block.rowMarks) {
    if (mark.offset >= block.body.size()) break;
    if (mark.offset - begin >= sectionSize) cut(static_cast<std::size_t>(mark.offset), mark.row);
  }
  cut(block.body.size(), block.rowCount);

  RowMatrix m = RowMatrix::ofLines(width, block.body, block.longestRow);
  m.resizeRows(block.rowCount);
  parallelFor(sections.size(), threads, [&](std::size_t i) {
    Section& section = sections[i];
    if (watch != nullptr) {
      section.warnings = std::make_unique<Warnings>(file);
      section.watch.emplace(watch->sibling(*section.warnings));
      section.watch->rows(section.text);
    }
    std::vector<std::string_view> row;
    std::size_t r = section.firstRow;
    std::size_t taken = 0;
    LineReader lines(section.text, block.firstRowLine + section.firstRow);
    while (const auto line = lines.next()) {
      if (taken++ == section.rows) throw changedWhileRead(file.file());
      row.clear();
      const std::size_t found = splitFirstPieces(*line, width, row);
      if (found < width) [[unlikely]] {
        // The rows from here on are only looked at for more of the same;
        // none is set in the matrix, which is then given up.
        section.shortRows.add(operand, ShortRow{lines.lineNumber(), std::string(*line), found});
        continue;
      }
      if (section.watch) section.watch->row(lines.lineNumber(), *line, row);
      if (section.shortRows.empty()) m.setRow(r++, row);
    }
    if (taken != section.rows) throw changedWhileRead(file.file());
  });
  bool whole = true;
  for (Section& section : sections) {
    whole = whole && section.shortRows.empty();
    shortRows.absorb(std::move(section.shortRows));
    if (watch != nullptr) watch->absorb(*section.watch, *section.warnings, 0);
  }
  if (watch != nullptr) watch->finish();
  return whole ? std::move(m) : RowMatrix::ofLines(width, block.body, block.longestRow);
}

// rowsOf() on this thread, every row in turn.
RowMatrix rowsInOrder(const LineOrigins& file, const Operand& operand, std::uint64_t rowLimit,
                      RowWatch* watch, const KeyFilter* filter, ShortRows& shortRows) {
  const TableBlock& block = *operand.block;
  const std::size_t width = operand.attributes.size();
  RowMatrix m = RowMatrix::ofLines(width, block.body, block.longestRow);
  if (filter == nullptr) m.reserveRows(block.rowCount);
  std::vector<std::string_view> row;
  if (watch != nullptr) watch->rows(block.body);
  LineReader lines(block.body, block.firstRowLine);
  std::uint64_t rows = 0;
  while (const auto line = lines.next()) {
    row.clear();
    const std::size_t found = splitFirstPieces(*line, width, row);
    if (found < width) [[unlikely]] {
      shortRows.add(operand, ShortRow{lines.lineNumber(), std::string(*line), found});
    } else {
      if (watch != nullptr) watch->row(lines.lineNumber(), *line, row);
      if (filter == nullptr || filter->keeps(row)) m.addRow(row);
    }
    if (++rows > rowLimit) {
      throw errorAt(file, lines.lineNumber(),
                    "table " + quoted(block.name) + " has more than " + std::to_string(rowLimit) + " rows",
                    *line);
    }
  }
  if (watch != nullptr) watch->finish();
  return m;
}

}  // namespace

RowMatrix rowsOf(const LineOrigins& file, const Operand& operand, std::uint64_t rowLimit, RowWatch* watch,
                 const KeyFilter* filter, unsigned threads, std::size_t section, ShortRows* shortRows) {
  const TableBlock& block = *operand.block;
  ShortRows own;
  ShortRows& found = shortRows != nullptr ? *shortRows : own;
  const std::size_t foundBefore = found.count();
  RowMatrix m =
      threads > 1 && filter == nullptr && block.rowCount <= rowLimit && block.body.size() >= 2 * section
          ? rowsInParallel(file, operand, watch, threads, section, found)
          : rowsInOrder(file, operand, rowLimit, watch, filter, found);
  if (!own.empty()) own.raise(file);
  // A table with a short row gives none: the run ends before it is joined.
  if (found.count() == foundBefore) return m;
  return RowMatrix::ofLines(operand.attributes.size(), block.body, block.longestRow);
}

}  // namespace natjoin
