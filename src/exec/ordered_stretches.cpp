/*
 * Cuts text into consecutive views that together cover it; nothing is copied, so the text must
 * outlive them.
 */
#include "exec/ordered_stretches.hpp"

#include "format/slices.hpp"

namespace natjoin {

std::vector<std::string_view> splitIntoStretches(std::string_view text, std::size_t size) {
  std::vector<std::string_view> stretches;
  while (!text.empty()) {
    const std::size_t end = cutAtLineEnd(text, size);
    stretches.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return stretches;
}

}  // namespace natjoin
