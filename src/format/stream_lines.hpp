#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "byte_source.hpp"

namespace natjoin {

// Splits an input into lines as LineReader does, reading it a buffer at a
// time rather than holding it: a line is valid until the next call of
// next(). A line longer than the buffer grows the buffer to hold it.
class StreamLines {
 public:
  // Lines kept with keep() go into `kept`, whose strings stay where they
  // are for as long as it lives.
  StreamLines(const ByteSource& source, std::deque<std::string>& kept,
              std::size_t bufferSize = std::size_t{1} << 20);

  std::optional<std::string_view> next();
  std::size_t lineNumber() const { return number_; }
  // Offset in the input where the next line starts.
  std::uint64_t offset() const { return readOffset_ - (end_ - begin_); }
  // Whether the line that next() returned last ended in "\r\n".
  bool endedInCrLf() const { return crlf_; }

  // A line that must outlive the next call of next(): a copy, kept.
  std::string_view keep(std::string_view line) { return kept_.emplace_back(line); }
  // The text between two offsets, which a stream does not hold.
  std::string_view slice(std::uint64_t, std::uint64_t) const { return {}; }
  static constexpr bool kHoldsText = false;

 private:
  // Moves the unread bytes to the front (growing the buffer when they fill
  // it) and reads more after them; false at the end of the input.
  bool fill();

  const ByteSource& source_;
  std::deque<std::string>& kept_;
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
