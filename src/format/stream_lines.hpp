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
#include "format/row_lines.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

// Copies of lines that must outlive the buffer they were read into (the
// query line, headers), packed into blocks that never move: a million
// tables' headers cost their bytes, not a string each.
class LineArena {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > room_) {
      room_ = std::max(memory_plan::kKeptLinesBlock, text.size());
      next_ = blocks_.emplace_back(new char[room_]).get();
    }
    std::memcpy(next_, text.data(), text.size());
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    room_ -= text.size();
    return kept;
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};

// Splits an input into lines as LineReader does. Where the input is held
// in memory, its lines are views into it that stay valid as long as it;
// else it is read a buffer at a time, a line is valid until the next call
// of next(), and a line longer than the buffer grows the buffer to hold it.
class StreamLines {
 public:
  // Lines kept with keep() go into `kept`, and stay valid as long as it.
  StreamLines(const ByteSource& source, LineArena& kept, std::size_t bufferSize = std::size_t{1} << 20);
  // The lines of text held in memory, which must outlive them.
  explicit StreamLines(std::string_view text);

  std::optional<std::string_view> next();
  // Passes over lines up to the next blank one, which is passed over too,
  // or to the end. A line longer than the buffer is passed over a buffer
  // at a time, never held whole.
  // Marks the first line start past every `markEvery` bytes of them.
  RowLines skipRows(std::uint64_t markEvery = kRowMarkEvery);
  std::size_t lineNumber() const { return number_; }
  // Offset in the input where the next line starts.
  std::uint64_t offset() const { return readOffset_ - (end_ - begin_); }
  // Whether the line that next() returned last ended in "\r\n".
  bool endedInCrLf() const { return crlf_; }

  // A line that must outlive the next call of next(): the line itself where
  // the input is held, else a copy, kept.
  std::string_view keep(std::string_view line) { return held_ ? line : kept_->keep(line); }
  // Whether the input is held: then slice() gives the text between two
  // offsets; else nothing.
  bool holdsText() const { return held_; }
  std::string_view slice(std::uint64_t begin, std::uint64_t end) const {
    if (!held_) return {};
    return std::string_view(data_ + begin, static_cast<std::size_t>(end - begin));
  }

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

  const ByteSource* source_ = nullptr;  // unless held_
  LineArena* kept_ = nullptr;           // unless held_
  bool held_ = false;
  std::unique_ptr<char[]> buffer_;  // unless held_
  const char* data_ = nullptr;      // the held input, or buffer_
  std::size_t capacity_ = 0;        // bytes at data_
  std::size_t begin_ = 0;           // first unread byte at data_
  std::size_t searched_ = 0;        // bytes from begin_ on known to hold no "\n"
  std::size_t end_ = 0;             // end of the bytes read at data_
  std::uint64_t readOffset_ = 0;    // offset in the input of data_[end_]
  std::size_t number_ = 0;
  bool crlf_ = false;
};

}  // namespace natjoin
