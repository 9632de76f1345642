#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace natjoin {

// A set of bytes, looked for in text with one table lookup a byte.
// std::string_view::find_first_of calls memchr over the set for each byte
// of the text: on a CSV file's values that was four tenths of a run.
class ByteSet {
 public:
  consteval explicit ByteSet(std::string_view bytes) {
    for (const char c : bytes) in_[static_cast<unsigned char>(c)] = true;
  }

  bool contains(char c) const { return in_[static_cast<unsigned char>(c)]; }

  // The offset of the first byte of text from `from` on that is in the
  // set, or npos.
  std::size_t findIn(std::string_view text, std::size_t from = 0) const {
    for (std::size_t i = from; i < text.size(); ++i) {
      if (contains(text[i])) return i;
    }
    return std::string_view::npos;
  }

  bool anyIn(std::string_view text) const { return findIn(text) != std::string_view::npos; }

  // Whether every byte of text is in the set (true for empty text).
  bool allOf(std::string_view text) const {
    for (const char c : text) {
      if (!contains(c)) return false;
    }
    return true;
  }

 private:
  std::array<bool, 256> in_{};
};

}  // namespace natjoin
