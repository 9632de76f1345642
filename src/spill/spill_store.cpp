#include "spill/spill_store.hpp"

#include <cstring>

namespace natjoin {

void SpillReader::refill(std::size_t n) {
  // What is left of the buffer moves to its front, then the rest fills up.
  std::memmove(buffer_.data(), buffer_.data() + pos_, filled_ - pos_);
  filled_ -= pos_;
  pos_ = 0;
  if (buffer_.size() < n) buffer_.resize(n);
  while (filled_ < n && at_ < end_) {
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - filled_, end_ - at_));
    const std::size_t got = file_->readAt(at_, std::span(buffer_.data() + filled_, room));
    if (got == 0) break;
    filled_ += got;
    at_ += got;
    store_->read.fetch_add(got, std::memory_order_relaxed);
  }
}

}  // namespace natjoin
