#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "format/byte_set.hpp"

namespace natjoin {

// Values and names read from CSV and TSV files are joined in the text
// form, where a comma ends a value, a line end ends a row, an empty line
// ends a table, a trailing comma adds no value, a space ends an attribute's
// name, "(" begins a header and ")" ends a query line. Such a value or name
// is held there under an escape that none of those bytes survive:
//   \\ a backslash   \c ,   \n LF   \r CR   \p (   \q )
//   \e an empty value   \s a space   \t a tab
// Values are escaped by escapeValue, names by escapeName; a value keeps
// its ")" (only a query line ends at one), as the rows that are read as
// they stand (delimited/plain_rows.hpp) keep it, so that a value reads
// the same from either. Each is a
// function of the bytes alone, and unescape() undoes both, so equal bytes
// stay equal and unequal ones unequal: every join over them is the one
// over the bytes. A backslash is only ever written before one of the
// letters above.
namespace escaped {

inline void appendPair(std::string& out, char letter) {
  out += '\\';
  out += letter;
}

// The escape of one byte that the text form cannot hold as it stands (0:
// it can). Spaces and tabs are only escaped in names, and in values made
// of nothing else (a row of them alone would read as a blank line); ")"
// only in names.
inline char letterOf(char c, bool name) {
  switch (c) {
    case '\\':
      return '\\';
    case ',':
      return 'c';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '(':
      return 'p';
    case ')':
      return name ? 'q' : 0;
    default:
      return 0;
  }
}

inline constexpr ByteSet kBlanks(" \t");
inline constexpr ByteSet kUnheld("\\,\n\r(");

inline bool blank(std::string_view text) { return kBlanks.allOf(text); }

inline void appendEscaped(std::string& out, std::string_view text, bool spaces, bool name) {
  for (const char c : text) {
    const char letter = spaces && (c == ' ' || c == '\t') ? (c == ' ' ? 's' : 't') : letterOf(c, name);
    if (letter != 0) {
      appendPair(out, letter);
    } else {
      out += c;
    }
  }
}

}  // namespace escaped

// Whether escapeValue would change the value: the check before a copy.
inline bool valueNeedsEscape(std::string_view value) {
  return escaped::blank(value) || escaped::kUnheld.anyIn(value);
}

// Appends the value as the text form holds it.
inline void escapeValue(std::string& out, std::string_view value) {
  if (value.empty()) {
    escaped::appendPair(out, 'e');
    return;
  }
  escaped::appendEscaped(out, value, escaped::blank(value), false);
}

// Appends a table's or an attribute's name as the text form holds it.
inline void escapeName(std::string& out, std::string_view name) {
  if (name.empty()) {
    escaped::appendPair(out, 'e');
    return;
  }
  escaped::appendEscaped(out, name, true, true);
}

// Appends the bytes that escaped text stands for.
inline void unescape(std::string& out, std::string_view text) {
  for (std::size_t at; (at = text.find('\\')) != std::string_view::npos;) {
    out.append(text.substr(0, at));
    const char letter = at + 1 < text.size() ? text[at + 1] : '\\';
    switch (letter) {
      case 'c':
        out += ',';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'p':
        out += '(';
        break;
      case 'q':
        out += ')';
        break;
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      case 'e':
        break;
      default:
        out += letter;
        break;
    }
    text.remove_prefix(std::min(at + 2, text.size()));
  }
  out.append(text);
}

}  // namespace natjoin
