/*
 * Builds the text of messages and the Error objects that carry it. Names, paths and input lines
 * pass through printable(), which asks utf8Length() at each position whether to copy a whole
 * character or escape one byte. The errors about a numbered line take their file and line from
 * LineOrigins, so the place in the message and the number beside the shown line agree. Nothing is
 * kept between calls, but cannot() depends on errno as the caller left it.
 */
#include "errors/diagnostics.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace natjoin {

std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  std::size_t n;
  std::uint32_t cp;
  if (b0 < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong two-byte forms; refusing them here is why the overlong
  // test below covers only lengths 3 and 4.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07u;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a sequence cut short.
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: E2 80 A6 goes from 0x2 to 0x80 to 0x2026.
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF) return 0;
  // C1 controls (U+0080 to U+009F) act on terminals like ESC sequences.
  if (cp >= 0x80 && cp <= 0x9F) return 0;
  return n;
}

namespace {

void appendEscaped(std::string& shown, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  shown += "\\x";
  shown.push_back(kHex[byte >> 4]);
  shown.push_back(kHex[byte & 0xF]);
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
  std::string shown;
  std::size_t i = 0;
  // The limit is tested only before a character, so one that begins at byte 99 of a limit of 100
  // is still shown whole.
  while (i < text.size() && i < limit) {
    const auto u = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8Length(text.substr(i));
    if (n == 0 || (n == 1 && (u < 0x20 || u == 0x7F))) {
      appendEscaped(shown, u);
      // Only one byte is skipped after an escape, so a valid character right after a bad byte is
      // still recognised.
      ++i;
      continue;
    }
    shown.append(text.substr(i, n));
    i += n;
  }
  if (i < text.size()) shown += "\u2026";
  return shown;
}

std::string quoted(std::string_view text) {
  std::string shown = "'";
  shown += printable(text);
  shown += '\'';
  return shown;
}

std::string shownPath(std::string_view path) { return printable(path, kPathShown); }

// Call it before anything else can change errno.
std::string cannot(std::string_view what, std::string_view path) {
  return "cannot " + std::string(what) + " " + shownPath(path) + ": " + std::strerror(errno);
}

Error together(const std::vector<Error>& errors, const std::vector<std::string>& more) {
  std::vector<std::string> notes = errors.front().notes();
  // Starts at 1 because the first error supplies the message itself; the prefix makes each later
  // message look like one printed on its own.
  for (std::size_t i = 1; i < errors.size(); ++i) {
    notes.push_back(std::string("natjoin: ") + errors[i].what());
    notes.insert(notes.end(), errors[i].notes().begin(), errors[i].notes().end());
  }
  notes.insert(notes.end(), more.begin(), more.end());
  return Error(errors.front().what(), std::move(notes));
}

Error errorAt(const LineOrigins& file, std::size_t line, const std::string& what,
              std::string_view offending) {
  return Error(file.place(line) + ": " + what, {lineShown(file.lineIn(line), offending)});
}

std::string lineShown(std::size_t line, std::string_view text) {
  return "  " + std::to_string(line) + " | " + printable(text);
}

std::string plural(std::size_t n, std::string_view noun) {
  std::string s = std::to_string(n) + " " + std::string(noun);
  if (n != 1) s += "s";
  return s;
}

std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  // A comma goes before a digit when the digits left, itself included, are a multiple of three:
  // for 60000 that is at i = 2, giving 60,000.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

Error tooManyRows(const LineOrigins& file, std::uint64_t limit, std::size_t stage, const LimitedTable& first,
                  const LimitedTable& right, const std::vector<std::string>& paired,
                  std::uint64_t largestFanOut) {
  const std::string most = std::to_string(limit);
  // At stage 0 nothing has been joined yet, so right, paired and largestFanOut are not looked at.
  if (stage == 0) return Error("table " + quoted(first.name) + " has more than " + most + " rows");
  const std::string rightRows = grouped(right.rows) + " rows of " + quoted(right.name);
  std::string why;
  // Only the first paired attribute is named and the others are counted, so three of them end in
  // "and 2 more attributes".
  if (!paired.empty()) {
    // A fan-out of 0 is one not known: the step's rows were joined a
    // partition at a time.
    why = "a natural join on " + quoted(paired.front()) +
          (paired.size() > 1 ? " and " + plural(paired.size() - 1, "more attribute") : "") +
          (largestFanOut != 0 ? " in which one row matches up to " + grouped(largestFanOut) + " of the "
                              : " in which rows match many of the ") +
          rightRows;
  } else if (stage == 1) {
    why = "a Cartesian product of " + grouped(first.rows) + " \u00d7 " + grouped(right.rows) +
          " rows (no attribute has the same name and type in both)";
  } else {
    why = "a Cartesian product of each of its rows with all " + rightRows +
          " (no attribute has the same name and type in both)";
  }
  std::vector<std::string> notes;
  // From step 2 on the left side is an earlier step's result, which has no header line to show.
  if (stage == 1) notes.push_back(lineShown(file.lineIn(first.headerLine), first.header));
  notes.push_back(lineShown(file.lineIn(right.headerLine), right.header));
  const std::string left =
      stage == 1 ? quoted(first.name) : "the result of step " + std::to_string(stage - 1);
  return Error(file.place(right.headerLine) + ": join step " + std::to_string(stage) + ", " + left +
                   " with " + quoted(right.name) + ", would give more than " + most + " rows: " + why,
               std::move(notes));
}

Error changedWhileRead(std::string_view path) {
  return Error(shownPath(path) + " changed while it was read; the output would not match it");
}

}  // namespace natjoin
