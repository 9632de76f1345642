#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/byte_source.hpp"
#include "format/line_reader.hpp"

namespace natjoin {

// Copies of lines that must outlive the buffer they were read into (the
// query line, headers), packed into blocks that never move: a million
// tables' headers cost their bytes, not a string each.
class LineArena {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > room_) {
      room_ = std::max(kBlock, text.size());
      next_ = blocks_.emplace_back(new char[room_]).get();
    }
    std::memcpy(next_, text.data(), text.size());
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    room_ -= text.size();
    return kept;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} << 10;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};

// Splits an input into lines as LineReader does, reading it a buffer at a
// time rather than holding it: a line is valid until the next call of
// next(). A line longer than the buffer grows the buffer to hold it.
class StreamLines {
 public:
  // Lines kept with keep() go into `kept`, and stay valid as long as it.
  StreamLines(const ByteSource& source, LineArena& kept, std::size_t bufferSize = std::size_t{1} << 20);

  std::optional<std::string_view> next();
  // Passes over lines up to the next blank one, which is passed over too,
  // or to the end. A line longer than the buffer is passed over a buffer
  // at a time, never held whole.
  RowLines skipRows();
  std::size_t lineNumber() const { return number_; }
  // Offset in the input where the next line starts.
  std::uint64_t offset() const { return readOffset_ - (end_ - begin_); }
  // Whether the line that next() returned last ended in "\r\n".
  bool endedInCrLf() const { return crlf_; }

  // A line that must outlive the next call of next(): a copy, kept.
  std::string_view keep(std::string_view line) { return kept_.keep(line); }
  // The text between two offsets, which a stream does not hold.
  std::string_view slice(std::uint64_t, std::uint64_t) const { return {}; }
  static constexpr bool kHoldsText = false;

 private:
  // Moves the unread bytes to the front (growing the buffer when they fill
  // it) and reads more after them; false at the end of the input.
  bool fill();
  // The first "\n" among the unread bytes past those already searched, or
  // null.
  const char* lineEnd();
  // Passes over the next line, as next() would take it, and tells whether it
  // was blank; nothing at the end.
  std::optional<bool> skip();

  const ByteSource& source_;
  LineArena& kept_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;         // first unread byte in buffer_
  std::size_t searched_ = 0;      // bytes from begin_ on known to hold no "\n"
  std::size_t end_ = 0;           // end of the bytes read into buffer_
  std::uint64_t readOffset_ = 0;  // offset in the input of buffer_[end_]
  std::size_t number_ = 0;
  bool crlf_ = false;
};

}  // namespace natjoin
