/*
 * Builds error messages that quote the offending input line, made printable and cut to 100 bytes,
 * and counts nouns for messages.
 */
#include "driver/diagnostics.hpp"

#include <vector>

namespace natjoin {

namespace {

constexpr std::size_t kShownWidth = 100;

std::string printable(std::string_view text) {
  std::string shown;
  for (const char c : text.substr(0, kShownWidth)) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20,
    // turning UTF-8 text into question marks.
    const auto u = static_cast<unsigned char>(c);
    shown.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
  if (text.size() > kShownWidth) shown += "...";
  return shown;
}

}  // namespace

Error errorAt(const std::string& file, std::size_t line, const std::string& what,
              std::string_view offending) {
  const std::string number = std::to_string(line);
  return Error(file + ":" + number + ": " + what, {"  " + number + " | " + printable(offending)});
}

std::string plural(std::size_t n, std::string_view noun) {
  std::string s = std::to_string(n) + " " + std::string(noun);
  if (n != 1) s += "s";
  return s;
}

}  // namespace natjoin
