#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace natjoin {

// Splits text into lines in place. A line is the text up to, not including,
// the next "\n"; a "\r" directly before that "\n" is dropped too, so a line
// of only "\r\n" is blank. The last line need not end in "\n". Text that
// ends in "\n" has no further (empty) line after it.
class LineReader {
 public:
  explicit LineReader(std::string_view text, std::size_t firstLineNumber = 1)
      : text_(text), nextNumber_(firstLineNumber) {}

  // The next line, or nothing once no character is left.
  std::optional<std::string_view> next() {
    if (pos_ >= text_.size()) return std::nullopt;
    const char* begin = text_.data() + pos_;
    const auto* nl = static_cast<const char*>(std::memchr(begin, '\n', text_.size() - pos_));
    std::size_t length;
    if (nl == nullptr) {
      length = text_.size() - pos_;
      pos_ = text_.size();
    } else {
      length = static_cast<std::size_t>(nl - begin);
      pos_ += length + 1;
      if (length > 0 && begin[length - 1] == '\r') --length;
    }
    number_ = nextNumber_++;
    return std::string_view(begin, length);
  }

  // Number of the line that next() returned last, counting from the number
  // given for the first line.
  std::size_t lineNumber() const { return number_; }

  // Offset in the text where the next line starts.
  std::size_t offset() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
  std::size_t nextNumber_;
};

// "\r\n" when the text's first line ends in CR LF, else "\n": the line
// end of everything the tool writes after the copy of its input.
inline std::string_view lineEndOf(std::string_view text) {
  const std::size_t newline = text.find('\n');
  return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace natjoin
