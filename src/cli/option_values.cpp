/*
 * Reads the values of single options from their text and throws UsageError for what does not fit.
 * Numbers go through std::from_chars, which takes no leading space or plus sign and reports
 * overflow, and what follows the digits is checked separately. A size is stored either as bytes or
 * as a percentage, with the other field set to 0.
 */
#include "cli/option_values.hpp"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"

namespace natjoin {

unsigned threadCount(const std::string& value, const std::vector<std::string>& tryHelp) {
  unsigned count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  // The end check refuses trailing text such as "4x". Zero is refused because Options::threads
  // uses 0 for "not given".
  if (error != std::errc() || end != value.data() + value.size() || count == 0 || count > 1024) {
    throw UsageError("thread count " + quoted(value) + " is not a number from 1 to 1024", tryHelp);
  }
  return count;
}

namespace {

// The power of 1024 that a size's suffix multiplies by: none is KiB, as
// in a sort program; -1 for a suffix that is none of these.
int shiftOf(std::string_view suffix) {
  if (suffix.empty()) return 10;
  // Suffixes are a single letter, so "KB" or "MiB" is refused.
  if (suffix.size() != 1) return -1;
  switch (suffix[0]) {
    case 'b':
    case 'B':
      return 0;
    case 'k':
    case 'K':
      return 10;
    case 'm':
    case 'M':
      return 20;
    case 'g':
    case 'G':
      return 30;
    case 't':
    case 'T':
      return 40;
    default:
      return -1;
  }
}

}  // namespace

void bufferSize(const std::string& value, Options& options, const std::vector<std::string>& tryHelp) {
  auto fail = [&] {
    throw UsageError("size " + quoted(value) +
                         " is not a number of KiB, a number with a suffix b, K, M, G or T, or a "
                         "percentage such as 50%",
                     tryHelp);
  };
  std::uint64_t n = 0;
  const char* const end = value.data() + value.size();
  const auto [rest, error] = std::from_chars(value.data(), end, n);
  // Zero is refused since 0 in bufferBytes and bufferPercent means that no size was given. fail()
  // throws, so nothing below runs after it.
  if (error != std::errc() || rest == value.data() || n == 0) fail();
  const std::string_view suffix(rest, static_cast<std::size_t>(end - rest));
  options.bufferGiven = value;
  if (suffix == "%") {
    if (n > 100) fail();
    options.bufferPercent = static_cast<unsigned>(n);
    // Clears what an earlier -S may have set: run() looks at bufferBytes first, and a value left
    // there would win over this percentage.
    options.bufferBytes = 0;
    return;
  }
  const int shift = shiftOf(suffix);
  // The sign is tested first, as a shift by a negative count is undefined. The second test keeps n
  // << shift within 64 bits: with T the shift is 40, so 16777215T passes and 16777216T is refused.
  if (shift < 0 || n > (UINT64_MAX >> shift)) fail();
  // A plain 512 has shift 10 and gives 524288 bytes; 512b has shift 0 and gives 512.
  options.bufferBytes = n << shift;
  options.bufferPercent = 0;
}

Options::Format formatNamed(const std::string& value, const std::vector<std::string>& tryHelp) {
  if (value == "text") return Options::Format::Text;
  if (value == "csv") return Options::Format::Csv;
  if (value == "tsv") return Options::Format::Tsv;
  // The names are compared exactly, so "CSV" or an empty value ends here.
  throw UsageError("format " + quoted(value) + " is not one of 'text', 'csv' or 'tsv'", tryHelp);
}

}  // namespace natjoin
