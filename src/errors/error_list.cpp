/*
 * Keeps errors sorted by line as they are added, so error() can pass them to together() in order
 * without sorting.
 */
#include "errors/error_list.hpp"

#include <algorithm>

#include "errors/diagnostics.hpp"

namespace natjoin {

ErrorList ErrorList::of(const Error& error, std::size_t line) {
  ErrorList list;
  list.add(line, error);
  return list;
}

void ErrorList::add(std::size_t line, const Error& error) {
  // upper_bound finds the place after entries of an equal line, which keeps those in the order
  // added; lower_bound would reverse them.
  const auto at = std::upper_bound(entries.begin(), entries.end(), line,
                                   [](std::size_t l, const Entry& e) { return l < e.line; });
  entries.insert(at, Entry{line, error});
}

void ErrorList::add(const ErrorList& other) {
  for (const Entry& e : other.entries) add(e.line, e.error);
  more.insert(more.end(), other.more.begin(), other.more.end());
}

Error ErrorList::error() const {
  std::vector<Error> errors;
  errors.reserve(entries.size());
  for (const Entry& e : entries) errors.push_back(e.error);
  return together(errors, more);
}

}  // namespace natjoin
