#pragma once

#include <string>
#include <string_view>

#include "format/escaped_values.hpp"

namespace natjoin {

// A delimited form (CsvRow, TsvRow) of a result whose values and names
// were read from CSV or TSV files, and so are held escaped (see
// escaped_values.hpp): each is written as the bytes it stands for. Text
// without a backslash holds no escape, and is written as the form writes
// any text. Where no value was escaped (kValues false), only names are
// unescaped: a value's text then costs no look for a backslash.
template <typename Form, bool kValues = true>
struct Unescaped {
  // Values between commas, each unescaped and written as the form writes
  // a value; an empty piece (before a leading comma) is an empty value.
  template <typename Sink>
  static void appendText(Sink& out, std::string_view text) {
    if (!kValues || text.find('\\') == std::string_view::npos) {
      Form::appendText(out, text);
      return;
    }
    std::string value;
    for (bool first = true;; first = false) {
      const std::size_t comma = text.find(',');
      if (!first) out.append(Form::kSeparator);
      value.clear();
      unescape(value, text.substr(0, comma));
      Form::appendName(out, value);
      if (comma == std::string_view::npos) return;
      text.remove_prefix(comma + 1);
    }
  }

  template <typename Sink>
  static void appendName(Sink& out, std::string_view name) {
    std::string bytes;
    unescape(bytes, name);
    Form::appendName(out, bytes);
  }

  static constexpr std::string_view kSeparator = Form::kSeparator;
  static constexpr std::string_view kEmptyRow = Form::kEmptyRow;
  static std::string_view lineEnd(std::string_view inputLineEnd) { return Form::lineEnd(inputLineEnd); }
};

}  // namespace natjoin
