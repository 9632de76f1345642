#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace natjoin {

// The table text form:
//   name(attr type, attr type)<eol>
//   value,value<eol>
// Exactly `count` attribute pairs and `count` values per line are written,
// with no quoting or escaping. With count 0 the header is the name and "("
// alone, with no line end, and rows are not written at all.
//
// Sink is anything with append(std::string_view): Table's operator<< and
// the tool's result writer both write through these functions.

template <typename Sink>
void writeHeaderLine(Sink& out, std::string_view name, std::span<const std::string> attribs,
                     std::span<const std::string> types, std::size_t count, std::string_view eol) {
  out.append(name);
  out.append("(");
  for (std::size_t i = 0; i < count; ++i) {
    out.append(attribs[i]);
    out.append(" ");
    out.append(types[i]);
    out.append(i + 1 < count ? std::string_view(", ") : std::string_view(")"));
  }
  if (count > 0) out.append(eol);
}

// A Sink that appends to a string.
struct StringSink {
  std::string& text;
  void append(std::string_view bytes) { text.append(bytes); }
};

// The values of a value line, separated by "," and without a line end.
template <typename Sink>
void writeValues(Sink& out, std::span<const std::string_view> values) {
  for (std::size_t j = 0; j < values.size(); ++j) {
    if (j > 0) out.append(",");
    out.append(values[j]);
  }
}

// Requires values.size() >= count; count > 0.
template <typename Sink>
void writeValueLine(Sink& out, std::span<const std::string_view> values, std::size_t count,
                    std::string_view eol) {
  writeValues(out, values.first(count));
  out.append(eol);
}

}  // namespace natjoin
