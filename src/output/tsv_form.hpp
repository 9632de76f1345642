#pragma once

#include <cstddef>
#include <string_view>

namespace natjoin {

// The TSV form of the result, as cut, sort and database loaders read it: a
// row of the attribute names, then a row of values for each result row,
// values between tabs, every row ended by LF. A tab, LF, CR or backslash
// in a value is written as \t, \n, \r or \\, so that a row is one line
// and a tab always ends a value. Every rule of its escaping is here.
struct TsvRow {
  // Text of values between commas (where no value holds a comma) as TSV
  // values between tabs, every value escaped; commaIsValue is true for a
  // name, where a comma is a character like any other.
  template <typename Sink>
  static void appendText(Sink& out, std::string_view text, bool commaIsValue = false) {
    std::size_t done = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::string_view with;
      switch (text[i]) {
        case ',':
          if (commaIsValue) continue;
          with = "\t";
          break;
        case '\t':
          with = "\\t";
          break;
        case '\n':
          with = "\\n";
          break;
        case '\r':
          with = "\\r";
          break;
        case '\\':
          with = "\\\\";
          break;
        default:
          continue;
      }
      out.append(text.substr(done, i - done));
      out.append(with);
      done = i + 1;
    }
    out.append(text.substr(done));
  }

  // A name, where a comma is a character like any other.
  template <typename Sink>
  static void appendName(Sink& out, std::string_view name) {
    appendText(out, name, true);
  }

  static constexpr std::string_view kSeparator = "\t";
  static constexpr std::string_view kEmptyRow = "";

  // Always LF: a CR before it would be read as part of the last value.
  static std::string_view lineEnd(std::string_view) { return "\n"; }
};

}  // namespace natjoin
