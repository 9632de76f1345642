#include "findings/near_miss.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "errors/diagnostics.hpp"

namespace natjoin {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool separator(char c) { return c == '_' || c == '-'; }

// Whether a and b are equal once '_' and '-' are removed, with ASCII case
// ignored or not.
bool equalWithoutSeparators(std::string_view a, std::string_view b, bool ignoreCase) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < a.size() && separator(a[i])) ++i;
    while (j < b.size() && separator(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    const char x = a[i++];
    const char y = b[j++];
    if (ignoreCase ? lower(x) != lower(y) : x != y) return false;
  }
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower(x) == lower(y); });
}

// The characters of a name: each a valid UTF-8 sequence, or, where the
// name is not valid UTF-8 throughout, each a byte.
std::vector<std::string_view> charactersOf(std::string_view name) {
  std::vector<std::string_view> chars;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8Length(name.substr(i));
    if (n == 0) {
      chars.clear();
      for (std::size_t k = 0; k < name.size(); ++k) chars.push_back(name.substr(k, 1));
      return chars;
    }
    chars.push_back(name.substr(i, n));
    i += n;
  }
  return chars;
}

using Chars = std::vector<std::string_view>;

NearMiss oneEditApart(Chars a, Chars b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1 || a.size() < 3) return NearMiss::None;
  const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const auto at = static_cast<std::size_t>(differ.first - a.begin());
  const auto restEqual = [&](std::size_t i, std::size_t j) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(i), a.end(),
                      b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
  };
  if (a.size() < b.size()) {  // one character left out of b
    return restEqual(at, at + 1) ? NearMiss::OneEdit : NearMiss::None;
  }
  if (a.size() >= 4 && restEqual(at + 1, at + 1)) return NearMiss::OneEdit;
  const bool swapped = at + 1 < a.size() && a[at] == b[at + 1] && a[at + 1] == b[at];
  return swapped && restEqual(at + 2, at + 2) ? NearMiss::Swap : NearMiss::None;
}

}  // namespace

NearMiss nearMiss(std::string_view a, std::string_view b) {
  if (a == b) return NearMiss::None;
  if (equalIgnoringCase(a, b)) return NearMiss::Case;
  const bool nothing =
      std::all_of(a.begin(), a.end(), separator) && std::all_of(b.begin(), b.end(), separator);
  if (nothing) return NearMiss::None;
  if (equalWithoutSeparators(a, b, false)) return NearMiss::Separators;
  if (equalWithoutSeparators(a, b, true)) return NearMiss::CaseAndSeparators;
  // A character more, fewer or other changes a name by at most one
  // character's 4 bytes: names further apart in length are no near miss,
  // and a name of megabytes is not split into its characters for nothing.
  if (std::max(a.size(), b.size()) - std::min(a.size(), b.size()) > 4) return NearMiss::None;
  return oneEditApart(charactersOf(a), charactersOf(b));
}

std::string_view howTheyDiffer(NearMiss miss) {
  switch (miss) {
    case NearMiss::Case:
      return "differ only in case";
    case NearMiss::Separators:
      return "differ only in '_' and '-'";
    case NearMiss::CaseAndSeparators:
      return "differ only in case and in '_' and '-'";
    case NearMiss::OneEdit:
      return "differ by one letter";
    case NearMiss::Swap:
      return "differ by two neighbouring letters swapped";
    case NearMiss::None:
      break;
  }
  return "";
}

}  // namespace natjoin
