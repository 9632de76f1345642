#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "format/byte_source.hpp"
#include "format/copy_bytes.hpp"
#include "io/output_file.hpp"

namespace natjoin {

// A buffer in front of an OutputFile: one write() per 128 KiB, not per row.
// That is few enough calls, and small enough to stay in a core's cache
// between the rows' copies into it and the write's copy out of it: with a
// megabyte, both copies went to memory. flush() must be called before the
// file is committed.
class BufferedOutput {
 public:
  explicit BufferedOutput(OutputFile& file, std::size_t capacity = std::size_t{128} << 10);

  // Bytes of a quarter of the buffer or more (a writer's piece) go out
  // directly, after what is buffered, rather than through a copy.
  // Inlined wherever it is called: it is called three times for every
  // result row, and the compiler's own choice swung with the size of its
  // callers (one run of 7 million rows took 45% more instructions where it
  // was not).
  [[gnu::always_inline]] void append(std::string_view bytes) {
    if (bytes.size() > capacity_ - used_ || bytes.size() >= capacity_ / 4) {
      appendSlow(bytes);
      return;
    }
    copyBytes(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void flush();
  // Appends every byte of the input (see OutputFile::copyFrom).
  void appendInput(const ByteSource& input) {
    flush();
    file_.copyFrom(input);
  }

 private:
  void appendSlow(std::string_view bytes);

  OutputFile& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace natjoin
