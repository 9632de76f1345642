/*
 * Checks the query line and the table names it uses before the join, adding warnings for doubtful
 * ones and building the error for a name no table bears. Both the error's hints and nameHint work
 * on the raw query line, where looksLikeHeader tells a table header from a query by the place of
 * its first parenthesis. Each warning is built in a lambda that captures locals by reference, so
 * it may run only while the call that receives it is still in progress.
 */
#include "checks/name_check.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "checks/block_checks.hpp"
#include "errors/diagnostics.hpp"
#include "findings/near_miss.hpp"

namespace natjoin {

namespace {

// "tables: 'A', 'B'", at most kNamesListed of them.
constexpr std::size_t kNamesListed = 10;
std::string tableList(const std::vector<TableBlock>& blocks) {
  if (blocks.empty()) return "the file holds no table";
  std::string list = "tables: ";
  for (std::size_t i = 0; i < blocks.size() && i < kNamesListed; ++i) {
    if (i > 0) list += ", ";
    list += quoted(blocks[i].name);
  }
  // With 12 tables the loop stops after 10 names and this adds ", and 2 more"; with exactly 10 it
  // adds nothing. The test also keeps the unsigned subtraction from wrapping.
  if (blocks.size() > kNamesListed) list += ", and " + std::to_string(blocks.size() - kNamesListed) + " more";
  return list;
}

// What the query most likely meant by a name that no table bears: no name
// at all, where line 1 reads as a table's header and the query line is
// missing; the same name without the spaces around it, which the query
// line keeps; or a table whose name nearly matches (see nearMiss).
std::optional<std::string> nameHint(std::string_view queryLine, std::string_view name,
                                    const std::vector<TableBlock>& blocks) {
  // Tested first, since names taken from a table header are no use for the guesses below. The
  // substr is well defined because looksLikeHeader has already found a '(' after at least one
  // character.
  if (looksLikeHeader(queryLine)) {
    return "  the file must begin with a query line such as (Emp,Dept); line 1 looks like the header of "
           "table " +
           quoted(queryLine.substr(0, queryLine.find('('))) + ": is the query line missing?";
  }
  const std::size_t begin = name.find_first_not_of(" \t");
  const std::size_t end = name.find_last_not_of(" \t");
  // A name that is empty or all blanks gives npos and is skipped, as is one with nothing to trim.
  // For " Dept", begin is 1 and end is 4, so the trimmed name is the 4 characters "Dept".
  if (begin != std::string_view::npos && (begin > 0 || end + 1 < name.size())) {
    const std::string_view trimmed = name.substr(begin, end + 1 - begin);
    for (const TableBlock& b : blocks) {
      if (b.name == trimmed) {
        return "  did you mean " + quoted(trimmed) +
               "? A space next to a comma is part of the name: write the names without spaces";
      }
    }
  }
  // Compares the name as written, blanks included, and suggests the first near match in file
  // order, not the closest one.
  for (const TableBlock& b : blocks) {
    if (nearMiss(name, b.name) != NearMiss::None) return "  did you mean " + quoted(b.name) + "?";
  }
  return std::nullopt;
}

}  // namespace

bool looksLikeHeader(std::string_view queryLine) {
  // "Emp(name text)" has its '(' at 3 and counts as a header; "(Emp,Dept)" has it at 0 and does
  // not, nor does a line without one.
  const std::size_t open = queryLine.find('(');
  return open != std::string_view::npos && open > 0;
}

Error unknownName(const LineOrigins& file, std::string_view queryLine, std::string_view name,
                  const std::vector<TableBlock>& blocks, const ByteSource& input) {
  // Built once for its located message and notes, then rebuilt below with the same message and a
  // longer list: its own notes, the hint if there is one, then those about missing tables.
  const Error e = errorAt(
      file, 1, "query names table " + quoted(name) + ", which is not in the file; " + tableList(blocks),
      queryLine);
  std::vector<std::string> notes = e.notes();
  if (auto hint = nameHint(queryLine, name, blocks)) notes.push_back(std::move(*hint));
  for (std::string& note : missingTableNotes(file.file(), blocks, input, name))
    notes.push_back(std::move(note));
  return Error(e.what(), std::move(notes));
}

void warnQueryLineShape(std::string_view queryLine, Warnings& warnings) {
  // Only the presence of each parenthesis is tested, not its place. When both are absent, the note
  // about '(' is the one given.
  const bool open = queryLine.find('(') != std::string_view::npos;
  const bool close = queryLine.find(')') != std::string_view::npos;
  if (open && close) return;
  warnings.add(WarningKind::QueryLine, [&] {
    Warning w;
    w.kind = WarningKind::QueryLine;
    w.line = 1;
    w.what = "query line does not read cleanly";
    w.text = shownPart(queryLine);
    w.notes.push_back(!open ? "  it has no '(': the table names are read from the whole line"
                            : "  it has no ')': the table names are read up to the end of the line");
    w.notes.push_back("  the first line of the file is the query, such as (Emp,Dept)");
    return w;
  });
}

void warnRepeatedNames(std::span<const TableBlock* const> named, std::span<const TableBlock> blocks,
                       Warnings& warnings) {
  // The named tables are the first of their name in the file.
  const std::set<std::string_view> used = [&] {
    std::set<std::string_view> names;
    for (const TableBlock* block : named) names.insert(block->name);
    return names;
  }();
  std::set<std::string_view> seen;
  for (const TableBlock& block : blocks) {
    // Names the query does not use stop at the first test and never enter seen. The first block of
    // a used name is inserted and skipped, so three tables named Emp lead to two warnings, for the
    // second and the third.
    if (!used.contains(block.name) || seen.insert(block.name).second) continue;
    // The search cannot fail, because used was filled from these same named tables; that is what
    // makes the double dereference, of iterator and then pointer, valid.
    const TableBlock& first = **std::find_if(named.begin(), named.end(),
                                             [&](const TableBlock* b) { return b->name == block.name; });
    warnings.add(WarningKind::RepeatedName, [&] {
      Warning w;
      w.kind = WarningKind::RepeatedName;
      w.line = block.headerLine;
      w.what = "table " + quoted(block.name) + " is in the file twice; the query uses the first, at line " +
               std::to_string(first.headerLine);
      w.text = shownPart(block.header);
      w.table = &first;
      w.notes.push_back(lineShown(first.headerLine, first.header));
      w.notes.push_back("  this one is not read: rename one of them, or remove it");
      return w;
    });
  }
}

void warnEarlierResult(std::span<const std::string_view> names, std::span<const TableBlock> blocks,
                       Warnings& warnings) {
  // A query that names result means to read that table, so there is nothing to warn of. The
  // comparison is exact: "Result" does not count.
  if (std::find(names.begin(), names.end(), "result") != names.end()) return;
  for (const TableBlock& block : blocks) {
    if (block.name != "result") continue;
    warnings.add(WarningKind::EarlierResult, [&] {
      Warning w;
      w.kind = WarningKind::EarlierResult;
      w.line = block.headerLine;
      w.what = "the file holds a table named 'result', which the query does not name";
      w.text = shownPart(block.header);
      w.notes.push_back("  is this the output of an earlier run, joined again? (OUT may have been IN)");
      return w;
    });
    return;
  }
}

}  // namespace natjoin
