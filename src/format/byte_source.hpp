#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "format/row_lines.hpp"

namespace natjoin {

// The bytes of an input, read by offset: a file that is read again where a
// stretch of it is needed, so that it need not be held in memory, or text
// that is held already.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The size the input had when it was opened; every offset is below it.
  virtual std::uint64_t size() const = 0;

  // Fills `into` with the bytes from `offset` on, as many as it holds or as
  // are left before size(), and returns how many that is. Throws when they
  // cannot be read, or when the input has shrunk or changed since it was
  // opened. Safe to call from several threads at once.
  virtual std::size_t readAt(std::uint64_t offset, std::span<char> into) const = 0;

  // Every byte, when the input is held in memory; nothing for a file.
  virtual std::optional<std::string_view> held() const { return std::nullopt; }

  // The `size` bytes from `offset` on, mapped into memory in place, where
  // the input is a file that can be mapped: valid as long as the pointer
  // is kept, and read without a copy. Nothing otherwise. A file cut short
  // beneath its mapping ends the run, as a read of it would.
  virtual std::shared_ptr<const char> mapped(std::uint64_t offset, std::size_t size) const {
    (void)offset;
    (void)size;
    return nullptr;
  }

  // The open file that holds the input, and the offset in it where the
  // input begins, when the input is read from a file: an in-kernel copy
  // reads from there. Nothing otherwise.
  struct FileRange {
    int descriptor;
    std::uint64_t start;
  };
  virtual std::optional<FileRange> fileRange() const { return std::nullopt; }

  // Value lines known to begin at `offset`, counted when the input was
  // laid out, so that a scan can pass over them unread: whole lines, each
  // ending in a line end and none blank, up to `end`, with marks made
  // every kRowMarkEvery bytes. Lines after them, if any, are not in it.
  // Null where nothing is known.
  virtual const RowLines* rowsFrom(std::uint64_t offset) const {
    (void)offset;
    return nullptr;
  }
};

// Text already in memory (tests, fuzzing, the library). Must outlive its
// readers.
class HeldText final : public ByteSource {
 public:
  explicit HeldText(std::string_view text) : text_(text) {}
  std::uint64_t size() const override { return text_.size(); }
  std::size_t readAt(std::uint64_t offset, std::span<char> into) const override;
  std::optional<std::string_view> held() const override { return text_; }

 private:
  std::string_view text_;
};

}  // namespace natjoin
