#include "format/query_line.hpp"

#include "format/split.hpp"

namespace natjoin {

std::vector<std::string_view> parseQuery(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = line.find(')');
  // Positions as signed numbers: a missing "(" counts as -1, a missing ")"
  // as the line's length.
  const std::size_t begin = open == std::string_view::npos ? 0 : open + 1;
  const bool closeAfterOpen =
      close == std::string_view::npos || open == std::string_view::npos || close > open;
  std::string_view text = line.substr(begin);
  if (closeAfterOpen && close != std::string_view::npos) text = line.substr(begin, close - begin);
  std::vector<std::string_view> names;
  splitAtCommas(text, names);
  return names;
}

}  // namespace natjoin
