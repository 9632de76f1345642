/*
 * Merges a failed run's errors and warnings into one text, moving a cursor through the line-sorted
 * warnings as it walks the errors.
 */
#include "findings/problems.hpp"

#include <vector>

#include "errors/diagnostics.hpp"

namespace natjoin {

std::string strictEnd(std::size_t warnings) {
  return plural(warnings, "warning") + ", which --strict makes " + (warnings == 1 ? "an error" : "errors") +
         "; nothing was written";
}

std::string Problems::text(bool strict, bool quiet) const {
  const bool withWarnings = !warnings_.empty() && (strict || !quiet);
  const std::string_view label = strict ? "error" : "warning";
  const std::vector<Warnings::Shown> shown =
      withWarnings ? warnings_.shown(label) : std::vector<Warnings::Shown>{};
  std::string out;
  auto w = shown.begin();
  for (const ErrorList::Entry& e : errors_.entries) {
    for (; w != shown.end() && w->line < e.line; ++w) out += w->text;
    out += "natjoin: ";
    out += e.error.what();
    out += '\n';
    for (const std::string& note : e.error.notes()) out += note + "\n";
  }
  for (; w != shown.end(); ++w) out += w->text;
  for (const std::string& line : errors_.more) out += line + "\n";
  if (withWarnings) out += warnings_.moreText(label);
  // count() includes warnings that were never kept: five of one kind count as five though three
  // are shown.
  if (strict && !warnings_.empty()) out += "natjoin: " + strictEnd(warnings_.count()) + "\n";
  return out;
}

}  // namespace natjoin
