#include "stream_lines.hpp"

#include <algorithm>
#include <cstring>
#include <span>

namespace natjoin {

std::size_t HeldText::readAt(std::uint64_t offset, std::span<char> into) const {
  if (offset >= text_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(into.size(), text_.size() - static_cast<std::size_t>(offset));
  std::memcpy(into.data(), text_.data() + offset, n);
  return n;
}

StreamLines::StreamLines(const ByteSource& source, LineArena& kept, std::size_t bufferSize)
    : source_(source), kept_(kept), buffer_(new char[bufferSize]), capacity_(bufferSize) {}

const char* StreamLines::lineEnd() {
  const char* from = buffer_.get() + begin_;
  const std::size_t unread = end_ - begin_;
  if (unread <= searched_) return nullptr;
  return static_cast<const char*>(std::memchr(from + searched_, '\n', unread - searched_));
}

std::optional<std::string_view> StreamLines::next() {
  for (;;) {
    const char* from = buffer_.get() + begin_;
    const std::size_t unread = end_ - begin_;
    const char* nl = lineEnd();
    if (nl != nullptr || (unread > 0 && !fill())) {
      std::size_t length = nl != nullptr ? static_cast<std::size_t>(nl - from) : end_ - begin_;
      // fill() may have moved the bytes.
      from = buffer_.get() + begin_;
      begin_ += nl != nullptr ? length + 1 : length;
      searched_ = 0;
      crlf_ = nl != nullptr && length > 0 && from[length - 1] == '\r';
      if (crlf_) --length;
      ++number_;
      return std::string_view(from, length);
    }
    if (nl == nullptr && unread == 0 && !fill()) return std::nullopt;
  }
}

std::optional<bool> StreamLines::skip() {
  std::size_t passed = 0;  // bytes of the line already dropped from the buffer
  bool passedCr = false;   // and they were a lone CR
  for (;;) {
    const char* from = buffer_.get() + begin_;
    const std::size_t unread = end_ - begin_;
    const char* nl = lineEnd();
    if (nl != nullptr) {
      const auto length = static_cast<std::size_t>(nl - from);
      begin_ += length + 1;
      searched_ = 0;
      ++number_;
      // Blank: nothing, or only a CR, before the LF.
      const std::size_t total = passed + length;
      return total == 0 || (total == 1 && (passed == 1 ? passedCr : from[0] == '\r'));
    }
    if (unread > 0 && end_ == capacity_ && begin_ == 0) {
      // The buffer holds nothing but this line: drop what is read of it.
      passedCr = passed == 0 && unread == 1 && from[0] == '\r';
      passed += unread;
      begin_ = end_;
    }
    if (!fill()) {
      if (passed == 0 && end_ == begin_) return std::nullopt;
      // The last line, with no line end: never blank, as it holds a byte.
      begin_ = end_;
      searched_ = 0;
      ++number_;
      return false;
    }
  }
}

bool StreamLines::fill() {
  searched_ = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ *= 2;
  }
  const std::size_t n = source_.readAt(readOffset_, std::span(buffer_.get() + end_, capacity_ - end_));
  end_ += n;
  readOffset_ += n;
  return n > 0;
}

}  // namespace natjoin
