#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.hpp"
#include "errors/line_origins.hpp"

namespace natjoin {

// Bytes from the input or from a path, made safe to print on a terminal:
// control bytes, DEL, C1 controls and bytes that are not valid UTF-8 are
// shown as \xNN, so no escape sequence and no NUL reaches the terminal.
// At most about `limit` bytes of text are shown, cut at a character
// boundary and followed by "…".
std::string printable(std::string_view text, std::size_t limit = 100);

// Length of the valid UTF-8 sequence at the front of text (not empty), or
// 0 when the first byte does not begin one (a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF, a cut sequence)
// or when it is a C1 control, which acts on terminals like ESC sequences.
std::size_t utf8Length(std::string_view text);

// printable() between single quotes: 'Dept', ' Dept'.
std::string quoted(std::string_view text);

// A path as messages show it: printable(), but long paths are not cut.
inline constexpr std::size_t kPathShown = 4096;
std::string shownPath(std::string_view path);

// "cannot WHAT PATH: " and the text of errno, with the path shown safely.
std::string cannot(std::string_view what, std::string_view path);

// The error for an input that changed while it was read: its bytes are no
// longer those that were checked.
Error changedWhileRead(std::string_view path);

// Errors of one run reported at once, as one Error that reads as all of
// them: the first's message and notes, then each other's message as a line
// "natjoin: ..." with its notes, then the lines of `more` (such as
// "natjoin: 5 more ... (not shown)"). Requires errors not empty.
Error together(const std::vector<Error>& errors, const std::vector<std::string>& more = {});

// An error at a line of the input: "FILE:LINE: what", then the offending
// line, shown with lineShown().
Error errorAt(const LineOrigins& file, std::size_t line, const std::string& what, std::string_view offending);
// The same, at a line of a file whose lines are its own.
inline Error errorAt(const std::string& file, std::size_t line, const std::string& what,
                     std::string_view offending) {
  return errorAt(LineOrigins(file), line, what, offending);
}

// A line of the input as messages show it under their first line:
// "  LINE | text", the text shown with printable().
std::string lineShown(std::size_t line, std::string_view text);

// The start of a line, enough for lineShown() to show it as it shows the
// whole line: what a warning keeps of a line that may be megabytes long.
inline std::string_view shownPart(std::string_view text) { return text.substr(0, 1024); }

// "1 value", "2 values".
std::string plural(std::size_t n, std::string_view noun);

// A count with its thousands grouped, as in "60,000".
std::string grouped(std::uint64_t n);

// A table as the row limit's message names it.
struct LimitedTable {
  std::string_view name;
  std::uint64_t rows = 0;
  std::size_t headerLine = 0;
  std::string_view header;
};

// The error for a query whose stage (0: the first table itself, else the
// join step of that number, counted from 1) would give more rows than
// `limit`: the step, its tables with their header lines as notes, and why
// it grows: the paired attributes ("name type"; none for a Cartesian
// product) and the most right rows that one left row matches (0: not
// known).
Error tooManyRows(const LineOrigins& file, std::uint64_t limit, std::size_t stage, const LimitedTable& first,
                  const LimitedTable& right, const std::vector<std::string>& paired,
                  std::uint64_t largestFanOut);

}  // namespace natjoin
