#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "format/block.hpp"
#include "format/byte_source.hpp"

namespace natjoin {

// Some consecutive value lines of a block, each with its line end (the
// last line of the block may have none).
struct RowChunk {
  std::string_view text;
  std::uint64_t offset = 0;   // of text within the block's value lines
  std::size_t firstLine = 0;  // the line number of text's first line, when counted
  // The bytes behind text when they were read for it; empty when text is
  // a view into a held block. Keeps them alive for as long as it is shared.
  std::shared_ptr<const char[]> bytes;
};

// A block's value lines a chunk at a time, in order: views into the block
// when it is held, else read from the input into a buffer per chunk, so
// that a table of any size costs a chunk or two of memory. A chunk is at
// most `chunkSize` bytes and ends after a line end (or at the end of the
// block); a line longer than that is a chunk of its own.
//
// Buffers of a chunk's size are used again once every chunk read into them
// is dropped, on whatever thread drops it: a run reads thousands of chunks,
// and a fresh buffer for each would cost the allocator a mapping and a
// page fault per 4 KiB when the chunks are freed on other threads.
class RowChunks {
 public:
  // With countLines, every chunk's firstLine is set (a count of the line
  // ends before it). The block and the input must outlive the reader;
  // `file` names the input in errors.
  RowChunks(std::string_view file, const TableBlock& block, const ByteSource& input, std::size_t chunkSize,
            bool countLines = false);

  // The next chunk, or nothing after the last. Throws what the input's
  // reads throw, and Error when it reads back shorter than it was found.
  std::optional<RowChunk> next();

 private:
  std::string_view file_;
  const TableBlock& block_;
  const ByteSource& input_;
  std::size_t chunkSize_;
  bool countLines_;
  std::uint64_t done_ = 0;  // bytes of the block's value lines handed out
  std::size_t line_;

  // Buffers of chunkSize_ bytes that no chunk uses. Shared with the
  // deleters of the chunks handed out, which may outlive the reader.
  struct Spare {
    std::mutex mutex;
    std::vector<std::unique_ptr<char[]>> buffers;
  };
  std::shared_ptr<Spare> spare_ = std::make_shared<Spare>();
  std::shared_ptr<char[]> buffer();
  // The bytes [at, at + n) of the block's value lines: a view into them
  // where they are held, else read into `into`. Throws Error when the input
  // reads back shorter than it was found.
  std::string_view bytesAt(std::uint64_t at, std::size_t n, char* into) const;
};

}  // namespace natjoin
