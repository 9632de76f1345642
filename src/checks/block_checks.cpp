/*
 * Turns signs of a misplaced blank line, or of rows longer than their header declares, into
 * warnings and error notes. One check compares neighbouring blocks of the finished block list. The
 * RowWatch members are the rare branches of the inline row(), entered once its cheap comparisons
 * have picked a row out. Extra values are only tallied as rows pass, so finish() has to come after
 * the last row and after any absorb(). missingTableNotes works apart from the watch and rereads
 * the rows itself.
 */
#include "checks/block_checks.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "errors/diagnostics.hpp"
#include "format/line_reader.hpp"
#include "format/row_chunks.hpp"
#include "format/slices.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

namespace {

// The table name that a line would have as a header, when it has a "(";
// empty when it has none.
std::string_view nameBeforeParen(std::string_view text) {
  // "Emp(name text" gives "Emp". A line that starts with "(" gives an empty name too, so an empty
  // result does not prove that there is no "(".
  const std::size_t open = text.find('(');
  return open == std::string_view::npos ? std::string_view() : text.substr(0, open);
}

// "the blank line at line 4", "the 2 blank lines at lines 4-5".
std::string blankLinesBefore(const TableBlock& previous, const TableBlock& block) {
  const std::size_t first = previous.firstRowLine + previous.rowCount;
  const std::size_t count = block.headerLine - first;
  if (count == 1) return "the blank line at line " + std::to_string(first);
  return "the " + std::to_string(count) + " blank lines at lines " + std::to_string(first) + "-" +
         std::to_string(block.headerLine - 1);
}

}  // namespace

void warnEarlyEnds(std::span<const TableBlock> blocks, const std::vector<bool>& named, Warnings& warnings) {
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    const TableBlock& block = blocks[i];
    // Only the block right after a named table is reported. If blank lines cut its rows into two
    // nameless blocks, the second follows a block that is not named and stays silent.
    if (!named[i - 1] || block.header.find('(') != std::string_view::npos) continue;
    const TableBlock& table = blocks[i - 1];
    warnings.add(WarningKind::EarlyEnd, [&] {
      Warning w;
      w.kind = WarningKind::EarlyEnd;
      w.line = block.headerLine;
      w.what = "a table begins here, but the line has no '(': did a blank line end table " +
               quoted(table.name) + " early?";
      w.text = shownPart(block.header);
      // The warning points at the table that was cut short, not at the nameless block, and keeps
      // the address, so the blocks must outlive it.
      w.table = &table;
      // The nameless block's header line is itself a lost row and is not part of rowCount: a
      // rowCount of 3 means four lost rows.
      const std::string lines = block.rowCount == 0 ? "this line is not a row of "
                                                    : "this line and the " + plural(block.rowCount, "line") +
                                                          " after it are not rows of ";
      w.notes.push_back("  " + lines + quoted(table.name) + "; remove " + blankLinesBefore(table, block) +
                        (block.rowCount == 0 ? " to keep it there" : " to keep them there"));
      return w;
    });
  }
}

void RowWatch::extraValues(std::size_t line, std::string_view text) {
  // Tests the count from before the increment, so only the first such row is measured and copied;
  // later ones just add to the count. The row "a,b,c," has three commas and ends in one, which
  // makes 3 values.
  if (extraRows_++ == 0) {
    firstExtraLine_ = line;
    firstExtraText_ = shownPart(text);
    // A trailing comma adds no value.
    firstExtraValues_ = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) -
                        (text.ends_with(',') ? 1 : 0);
  }
}

void RowWatch::spacesOnly(std::size_t line, std::string_view text) {
  // row() has looked only at the first character, so a row such as " x" gets this far and is
  // turned away here.
  if (text.find_first_not_of(" \t") != std::string_view::npos) return;
  const TableBlock& table = *operand_.block;
  warnings_.add(WarningKind::SpacesRow, [&] {
    Warning w;
    w.kind = WarningKind::SpacesRow;
    w.line = line;
    w.what = "line holds only spaces or tabs, so it is a row of table " + quoted(table.name) +
             ", not a blank line";
    w.text = shownPart(text);
    w.table = &table;
    w.notes.push_back("  a blank line, which ends a table, must be empty");
    return w;
  });
}

void RowWatch::headerShaped(std::size_t line, std::string_view text, std::string_view first) {
  const auto found = named_.find(nameBeforeParen(first));
  if (found == named_.end()) return;
  const TableBlock& table = *operand_.block;
  // Each name in the map needs a block, as the pointer is followed without a test.
  const TableBlock& other = *found->second;
  warnings_.add(WarningKind::MissingBlank, [&] {
    Warning w;
    w.kind = WarningKind::MissingBlank;
    w.line = line;
    w.what = "row of table " + quoted(table.name) + " looks like the header of table " + quoted(other.name) +
             ": is a blank line missing before it?";
    w.text = shownPart(text);
    w.table = &table;
    w.notes.push_back("  a table begins only after a blank line; " + quoted(other.name) +
                      " is read from line " + std::to_string(other.headerLine));
    return w;
  });
}

// Meant to be called once per table: the count is not reset, so a second call would hand over the
// same warning again.
void RowWatch::finish() {
  if (extraRows_ == 0) return;
  const TableBlock& table = *operand_.block;
  warnings_.add(WarningKind::ExtraValues, [&] {
    const std::size_t values = firstExtraValues_;
    Warning w;
    w.kind = WarningKind::ExtraValues;
    w.line = firstExtraLine_;
    w.what = "row has " + plural(values, "value") + " but table " + quoted(table.name) + " declares " +
             plural(operand_.attributes.size(), "attribute");
    w.text = firstExtraText_;
    w.table = &table;
    // The count includes the row already shown. With 2 such rows the note tells of one more, and
    // with 4 of three more.
    if (extraRows_ > 1) {
      w.notes.push_back("  " + plural(extraRows_ - 1, "more row") + " of " + quoted(table.name) +
                        (extraRows_ == 2 ? " has" : " have") + " extra values too");
    }
    w.notes.push_back("  the extra values are ignored: is an attribute missing from the header at line " +
                      std::to_string(table.headerLine) + ", or does a value hold a comma?");
    return w;
  });
}

std::vector<std::string> missingTableNotes(std::string_view file, std::span<const TableBlock> blocks,
                                           const ByteSource& input, std::string_view name) {
  for (const TableBlock& block : blocks) {
    RowChunks chunks(file, block, input, memory_plan::kChunk, true);
    // The row before, where it held only spaces and tabs (a blank line in
    // looks only).
    std::optional<std::string> spaces;
    // The remembered line is declared outside this loop and holds a copy, so it still serves when
    // the header-like row is the first of the next chunk. It starts afresh with each block.
    while (const auto chunk = chunks.next()) {
      LineReader rows(chunk->text, chunk->firstLine);
      while (const auto row = rows.next()) {
        // The name is not empty, so a line without "(" never matches.
        if (nameBeforeParen(*row) != name) {
          // Forgetting the older line first means that a remembered one is always directly above
          // the current row, which is what makes line - 1 below its right number.
          spaces.reset();
          if (row->find_first_not_of(" \t") == std::string_view::npos) spaces.emplace(*row);
          continue;
        }
        const std::size_t line = rows.lineNumber();
        if (spaces) {
          return {"  line " + std::to_string(line) + " looks like its header, but is a row of table " +
                      quoted(block.name) + ": line " + std::to_string(line - 1) +
                      " holds only spaces or tabs, and a blank line must be empty",
                  lineShown(line - 1, *spaces), lineShown(line, *row)};
        }
        // The first match in file order ends the search, so later rows that look like the same
        // header are not mentioned.
        return {"  line " + std::to_string(line) + " looks like its header, but is a row of table " +
                    quoted(block.name) + ": is a blank line missing before it?",
                lineShown(line, *row)};
      }
    }
  }
  return {};
}

}  // namespace natjoin
