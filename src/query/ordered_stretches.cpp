#include <algorithm>

#include "query/ordered_stretches.hpp"

namespace natjoin {

std::vector<std::string_view> splitIntoStretches(std::string_view text, std::size_t size) {
  std::vector<std::string_view> stretches;
  while (!text.empty()) {
    std::size_t end = std::min(size, text.size());
    // Up to the end of the line that the size falls in.
    const std::size_t newline = text.find('\n', end - 1);
    end = newline == std::string_view::npos ? text.size() : newline + 1;
    stretches.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return stretches;
}

}  // namespace natjoin
