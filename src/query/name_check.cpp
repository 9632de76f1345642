/*
 * Looks for oddities that the query line and the table headers show by themselves, and adds what
 * it finds to the caller's warnings. The checks share no state of their own and none needs another
 * to have run first. Each decides from the names or brackets whether there is something to report,
 * and only then passes on a callable that builds the text.
 */
#include "query/name_check.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "errors/diagnostics.hpp"

namespace natjoin {

void warnQueryLineShape(std::string_view queryLine, Warnings& warnings) {
  const bool open = queryLine.find('(') != std::string_view::npos;
  const bool close = queryLine.find(')') != std::string_view::npos;
  if (open && close) return;
  warnings.add(WarningKind::QueryLine, [&] {
    Warning w;
    w.kind = WarningKind::QueryLine;
    w.line = 1;
    w.what = "query line does not read cleanly";
    w.text = shownPart(queryLine);
    // Where both brackets are missing, only the note about '(' is given.
    w.notes.push_back(!open ? "  it has no '(': the table names are read from the whole line"
                            : "  it has no ')': the table names are read up to the end of the line");
    w.notes.push_back("  the first line of the file is the query, such as (Emp,Dept)");
    return w;
  });
}

// Tables that the query does not name are passed over however often their names repeat, so an
// empty `named` gives no warning.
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
    if (!used.contains(block.name) || seen.insert(block.name).second) continue;
    // The search cannot come up empty, since every name in `used` was taken from `named`.
    const TableBlock& first = **std::find_if(named.begin(), named.end(),
                                             [&](const TableBlock* b) { return b->name == block.name; });
    warnings.add(WarningKind::RepeatedName, [&] {
      Warning w;
      w.kind = WarningKind::RepeatedName;
      w.line = block.headerLine;
      w.what = "table " + quoted(block.name) + " is in the file twice; the query uses the first, at line " +
               std::to_string(first.headerLine);
      w.text = shownPart(block.header);
      // The warning refers to the block itself, so the blocks must outlive it.
      w.table = &first;
      w.notes.push_back(lineShown(first.headerLine, first.header));
      w.notes.push_back("  this one is not read: rename one of them, or remove it");
      return w;
    });
  }
}

void warnEarlierResult(std::span<const std::string_view> names, std::span<const TableBlock> blocks,
                       Warnings& warnings) {
  // A query that names 'result' joins it on purpose. The match is exact, so 'Result' does not
  // count.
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
    // One warning is enough, however many blocks bear the name.
    return;
  }
}

}  // namespace natjoin
