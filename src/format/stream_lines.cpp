#include "format/stream_lines.hpp"

#include <algorithm>
#include <cstring>
#include <span>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace natjoin {

std::size_t HeldText::readAt(std::uint64_t offset, std::span<char> into) const {
  if (offset >= text_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(into.size(), text_.size() - static_cast<std::size_t>(offset));
  std::memcpy(into.data(), text_.data() + offset, n);
  return n;
}

StreamLines::StreamLines(const ByteSource& source, LineArena& kept, std::size_t bufferSize)
    : source_(&source), kept_(&kept) {
  if (const auto text = source.held()) {
    *this = StreamLines(*text);
    return;
  }
  buffer_.reset(new char[bufferSize]);
  data_ = buffer_.get();
  capacity_ = bufferSize;
}

StreamLines::StreamLines(std::string_view text)
    : held_(true), data_(text.data()), capacity_(text.size()), end_(text.size()), readOffset_(text.size()) {
  // Every byte is read already: fill() finds no more.
}

const char* StreamLines::lineEnd() {
  const char* from = data_ + begin_;
  const std::size_t unread = end_ - begin_;
  if (unread <= searched_) return nullptr;
  return static_cast<const char*>(std::memchr(from + searched_, '\n', unread - searched_));
}

std::optional<std::string_view> StreamLines::next() {
  for (;;) {
    const char* from = data_ + begin_;
    const std::size_t unread = end_ - begin_;
    const char* nl = lineEnd();
    if (nl != nullptr || (unread > 0 && !fill())) {
      std::size_t length = nl != nullptr ? static_cast<std::size_t>(nl - from) : end_ - begin_;
      // fill() may have moved the bytes.
      from = data_ + begin_;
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
    const char* from = data_ + begin_;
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

RowLines StreamLines::skipRows(std::uint64_t markEvery) {
  RowLines rows;
  const std::uint64_t start = offset();
  std::uint64_t nextMark = start + markEvery;
  // Lines that the input has counted already are passed over unread; the
  // scan goes on after them, to the blank line or the end.
  if (const RowLines* known = held_ || markEvery != kRowMarkEvery ? nullptr : source_->rowsFrom(start)) {
    rows = *known;
    number_ += known->count;
    begin_ = end_ = searched_ = 0;
    readOffset_ = known->end;
    if (!rows.marks.empty()) nextMark = start + rows.marks.back().offset + markEvery;
  }
  for (;;) {
    // The whole lines in the buffer, found 16 bytes at a time where the
    // processor compares that many at once: a call per line costs more
    // than a short line's search.
    const char* const base = data_;
    const char* const end = base + end_;
    const char* line = base + begin_;
    const std::uint64_t bufferStart = readOffset_ - end_;  // the offset of base in the input
    // The address the next mark is due at, as a number: it may lie past
    // the buffer. A line then costs one comparison with it.
    const auto addressOf = [&](std::uint64_t at) {
      return reinterpret_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(at - bufferStart);
    };
    std::uintptr_t markAt = addressOf(nextMark);
    // Takes the line that ends at nl; false when it is blank, having
    // passed over it.
    auto take = [&](const char* nl) {
      const auto length = static_cast<std::size_t>(nl - line);
      if (length == 0 || (length == 1 && line[0] == '\r')) {
        begin_ = static_cast<std::size_t>(line - base);
        rows.end = offset();
        begin_ = static_cast<std::size_t>(nl + 1 - base);
        searched_ = 0;
        ++number_;
        return false;
      }
      ++rows.count;
      rows.longest = std::max(rows.longest, length + 1);
      ++number_;
      line = nl + 1;
      if (reinterpret_cast<std::uintptr_t>(line) >= markAt) [[unlikely]] {
        const std::uint64_t at = bufferStart + static_cast<std::uint64_t>(line - base);
        rows.marks.push_back(RowMark{at - start, rows.count});
        nextMark = at + markEvery;
        markAt = addressOf(nextMark);
      }
      return true;
    };
    const char* from = line;
#ifdef __SSE2__
    const __m128i newline = _mm_set1_epi8('\n');
    for (; end - from >= 16; from += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))); found != 0;
           found &= found - 1) {
        if (!take(from + __builtin_ctz(found))) return rows;
      }
    }
#endif
    while (const auto* nl =
               static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)))) {
      if (!take(nl)) return rows;
      from = nl + 1;
    }
    // What is left holds no line end: the line runs on past the buffer.
    begin_ = static_cast<std::size_t>(line - base);
    searched_ = static_cast<std::size_t>(end - line);
    const std::uint64_t before = offset();
    const std::optional<bool> blank = skip();
    if (!blank || *blank) {
      rows.end = before;
      return rows;
    }
    ++rows.count;
    rows.longest = std::max(rows.longest, static_cast<std::size_t>(offset() - before));
  }
}

bool StreamLines::fill() {
  searched_ = end_ - begin_;
  if (held_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    data_ = buffer_.get();
    capacity_ *= 2;
  }
  const std::size_t n = source_->readAt(readOffset_, std::span(buffer_.get() + end_, capacity_ - end_));
  end_ += n;
  readOffset_ += n;
  return n > 0;
}

}  // namespace natjoin
