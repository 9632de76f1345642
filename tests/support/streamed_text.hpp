#pragma once

#include <span>
#include <string_view>

#include "format/byte_source.hpp"

namespace natjoin::testing {

// Text that readers must treat as a file: read by offset, never held, so
// that the streaming paths run over it.
class StreamedText final : public ByteSource {
 public:
  explicit StreamedText(std::string_view text) : text_(text) {}
  std::uint64_t size() const override { return text_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<char> into) const override {
    return text_.readAt(offset, into);
  }

 private:
  HeldText text_;
};

}  // namespace natjoin::testing
