/*
 * Counts every short row but keeps only the kShown with the lowest line numbers, in line order, so
 * that collections can be merged with absorb before raise throws them as one error.
 */
#include "checks/short_rows.hpp"

#include <algorithm>
#include <utility>

#include "errors/diagnostics.hpp"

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
  // add counts each row it is given, so only the unkept ones remain to be added: if other counted
  // 7 and kept 3, add accounts for 3 and this for 4.
  const std::size_t unkept = other.count_ - other.kept_.size();
  for (Found& f : other.kept_) add(*f.operand, std::move(f.row));
  count_ += unkept;
}

void ShortRows::raise(const std::string& file) const {
  std::vector<Error> errors;
  for (const Found& f : kept_)
    errors.push_back(shortRow(file, *f.operand, f.row.line, f.row.text, f.row.found));
  std::vector<std::string> more;
  if (count_ > kept_.size()) {
    more.push_back("natjoin: " + plural(count_ - kept_.size(), "more row") +
                   " with too few values (not shown)");
  }
  throw together(errors, more);
}

}  // namespace natjoin
