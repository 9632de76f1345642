#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/byte_source.hpp"

namespace natjoin::testing {

// The text given out at most `most` bytes a read: a record then meets the
// end of the reader's buffer at every byte.
class Trickle final : public ByteSource {
 public:
  Trickle(std::string_view text, std::size_t most) : text_(text), most_(most) {}
  std::uint64_t size() const override { return text_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<char> into) const override {
    const std::size_t n = std::min({into.size(), most_, text_.size() - static_cast<std::size_t>(offset)});
    std::memcpy(into.data(), text_.data() + offset, n);
    return n;
  }

 private:
  std::string_view text_;
  std::size_t most_;
};

}  // namespace natjoin::testing
