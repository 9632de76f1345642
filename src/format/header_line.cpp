/*
 * Takes a header line apart in one left-to-right pass: the name and any kept texts are views into
 * the line, attribute names and types are copies.
 */
#include "format/header_line.hpp"

#include <algorithm>

namespace natjoin {

HeaderLine parseHeader(std::string_view line, bool keepTexts) {
  HeaderLine h;
  const std::size_t open = line.find('(');
  h.name = line.substr(0, open);
  h.declared = 1 + std::count(line.begin(), line.end(), ',');

  // From after the "(" up to the line's last character, which is dropped.
  const std::size_t begin = open == std::string_view::npos ? 0 : open + 1;
  std::string_view text;
  // At least one character must remain besides the dropped last one: "R()" leaves no text, and for
  // "R(" the length would wrap below zero.
  if (begin + 2 <= line.size()) text = line.substr(begin, line.size() - 1 - begin);

  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::size_t comma = text.find(',');
    std::string_view type;
    // Both searches cover all the remaining text, so a space can lie past the comma: "a,b INT"
    // gives the name "a,b" and the type "INT".
    if (space != std::string_view::npos) {
      type = comma != std::string_view::npos && comma > space ? text.substr(space + 1, comma - space - 1)
                                                              : text.substr(space + 1);
    } else {
      type = text.substr(0, comma);
    }
    if (keepTexts) h.texts.push_back(text.substr(0, comma));
    h.names.emplace_back(text.substr(0, space));
    h.types.emplace_back(type);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    const std::size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    if (text.empty()) h.endsInComma = true;
  }
  return h;
}

}  // namespace natjoin
