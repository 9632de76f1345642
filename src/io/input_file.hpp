#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace natjoin {

// The input, read once: its name as the user gave it (for messages) and
// every byte of it. The copy in the output is taken from these same bytes,
// and every view that the reader hands out points into them, so an
// InputText is neither copied nor moved.
class InputText {
 public:
  // Text already in memory (tests, fuzzing).
  InputText(std::string displayName, std::string_view text);
  // Memory for the bytes of an input, released with the InputText.
  struct Release {
    std::size_t capacity = 0;  // of a buffer that came from allocateBytes()
    void operator()(char* bytes) const;
  };
  using Bytes = std::unique_ptr<char, Release>;
  // At least `capacity` bytes, uninitialised, from LargeAllocator: reading
  // a large input into them then costs a page fault per 2 MiB, not 4 KiB.
  static Bytes allocateBytes(std::size_t capacity);

  // Takes the bytes that readInput() read.
  InputText(std::string displayName, Bytes data, std::size_t size);
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;

  const std::string& displayName() const { return displayName_; }
  std::string_view bytes() const { return {data_.get(), size_}; }

 private:
  std::string displayName_;
  Bytes data_;
  std::size_t size_;
};

// Reads the whole file at path; "-" is standard input. Throws Error when the
// file cannot be opened or read (missing, a directory, no permission).
InputText readInput(const std::string& path);

}  // namespace natjoin
