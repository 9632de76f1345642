/*
 * Keeps the earliest short rows sorted by line while counting every one, whatever order they
 * arrive in, then turns them into an error list.
 */
#include "row_checks/short_rows.hpp"

#include <algorithm>
#include <utility>

#include "errors/diagnostics.hpp"
#include "findings/problems.hpp"

namespace natjoin {

void ShortRows::add(const Operand& operand, ShortRow row) {
  ++count_;
  const auto at = std::upper_bound(kept_.begin(), kept_.end(), row.line,
                                   [](std::size_t line, const Found& f) { return line < f.row.line; });
  if (at - kept_.begin() >= static_cast<std::ptrdiff_t>(kShown)) return;
  kept_.insert(at, Found{&operand, std::move(row)});
  if (kept_.size() > kShown) kept_.pop_back();
}

void ShortRows::absorb(ShortRows&& other) {
  // add() counts each kept row again, so only the remainder is added afterwards: 5 counted with 3
  // kept leaves 2.
  const std::size_t unkept = other.count_ - other.kept_.size();
  for (Found& f : other.kept_) add(*f.operand, std::move(f.row));
  count_ += unkept;
}

ErrorList ShortRows::list(const LineOrigins& file) const {
  ErrorList errors;
  for (const Found& f : kept_) {
    // Blamed on the header where it has a fault (see shortRow).
    const std::size_t line = f.operand->headerFault.empty() ? f.row.line : f.operand->block->headerLine;
    errors.add(line, shortRow(file, *f.operand, f.row.line, f.row.text, f.row.found));
  }
  if (count_ > kept_.size()) {
    errors.more.push_back("natjoin: " + plural(count_ - kept_.size(), "more row") +
                          " with too few values (not shown)");
  }
  return errors;
}

void ShortRows::raise(const LineOrigins& file) const { throw Problems(list(file), Warnings(file)); }

}  // namespace natjoin
