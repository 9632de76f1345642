#pragma once

#include <cstddef>
#include <string_view>

#include "format/byte_set.hpp"

namespace natjoin {

// The CSV form of the result (RFC 4180): a row of the attribute names,
// then a row of values for each result row, every row ended by the line
// end of the input. Every rule of its quoting is here.
struct CsvRow {
  // A value is quoted only where it must be: when it holds a quote, a
  // comma, CR or LF. A quote inside is doubled.
  static bool needsQuotes(std::string_view value) {
    static constexpr ByteSet kQuoted("\",\r\n");
    return kQuoted.anyIn(value);
  }

  template <typename Sink>
  static void appendValue(Sink& out, std::string_view value) {
    if (!needsQuotes(value)) {
      out.append(value);
      return;
    }
    out.append("\"");
    for (std::size_t quote; (quote = value.find('"')) != std::string_view::npos;) {
      out.append(value.substr(0, quote + 1));
      out.append("\"");
      value.remove_prefix(quote + 1);
    }
    out.append(value);
    out.append("\"");
  }

  // Values as the text form holds them, between commas (where no value
  // holds a comma), as CSV: each value as appendValue writes it. Since a
  // value without a quote or CR stands as it is, text without either is
  // copied whole.
  template <typename Sink>
  static void appendText(Sink& out, std::string_view text) {
    static constexpr ByteSet kChanged("\"\r");
    if (!kChanged.anyIn(text)) {
      out.append(text);
      return;
    }
    for (;;) {
      const std::size_t comma = text.find(',');
      appendValue(out, text.substr(0, comma));
      if (comma == std::string_view::npos) return;
      out.append(",");
      text.remove_prefix(comma + 1);
    }
  }

  // A name of the row of names is a value like any other.
  template <typename Sink>
  static void appendName(Sink& out, std::string_view name) {
    appendValue(out, name);
  }

  static constexpr std::string_view kSeparator = ",";
  // A row of one empty value: an empty line is no row to CSV readers.
  static constexpr std::string_view kEmptyRow = "\"\"";

  // Rows end in the input's line end.
  static std::string_view lineEnd(std::string_view inputLineEnd) { return inputLineEnd; }
};

}  // namespace natjoin
