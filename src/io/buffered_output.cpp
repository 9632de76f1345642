/*
 * Slow half of a buffered writer: the inline append hands over here what does not fit.
 */
#include "io/buffered_output.hpp"

#include <algorithm>

namespace natjoin {

BufferedOutput::BufferedOutput(OutputFile& file, std::size_t capacity)
    : file_(file), buffer_(new char[capacity]), capacity_(capacity) {}

void BufferedOutput::appendSlow(std::string_view bytes) {
  // Flushing first keeps the output in append order and leaves used_ at 0.
  flush();
  if (bytes.size() >= capacity_ / 4) {
    file_.write(bytes);
    return;
  }
  // Fits: the buffer is empty and bytes is under a quarter of it.
  std::copy(bytes.begin(), bytes.end(), buffer_.get());
  used_ = bytes.size();
}

void BufferedOutput::flush() {
  file_.write(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

}  // namespace natjoin
