#include "format/row_chunks.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "errors/diagnostics.hpp"
#include "format/slices.hpp"

namespace natjoin {

RowChunks::RowChunks(std::string_view file, const TableBlock& block, const ByteSource& input, std::size_t chunkSize,
                     bool countLines)
    : file_(file),
      block_(block),
      input_(input),
      chunkSize_(std::max<std::size_t>(chunkSize, 1)),
      countLines_(countLines),
      line_(block.firstRowLine) {}

std::shared_ptr<char[]> RowChunks::buffer() {
  std::unique_ptr<char[]> bytes;
  {
    const std::scoped_lock lock(spare_->mutex);
    if (!spare_->buffers.empty()) {
      bytes = std::move(spare_->buffers.back());
      spare_->buffers.pop_back();
    }
  }
  if (!bytes) bytes.reset(new char[chunkSize_]);
  // Frees the buffer into the spares; the spares are never more than the
  // chunks that were alive at once.
  return std::shared_ptr<char[]>(bytes.release(), [spare = spare_](char* p) {
    std::unique_ptr<char[]> owned(p);
    const std::scoped_lock lock(spare->mutex);
    try {
      spare->buffers.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
      // Not kept: owned still holds the buffer and frees it.
    }
  });
}

std::optional<RowChunk> RowChunks::next() {
  if (done_ >= block_.bodySize) return std::nullopt;
  const std::uint64_t left = block_.bodySize - done_;
  RowChunk chunk;
  chunk.offset = done_;
  chunk.firstLine = line_;
  if (block_.held) {
    const std::string_view rest = block_.body.substr(static_cast<std::size_t>(done_));
    chunk.text = rest.substr(0, cutAtLineEnd(rest, chunkSize_));
  } else {
    // Read a chunk's worth and hand out the lines it holds whole.
    const auto readFully = [&](std::uint64_t at, std::span<char> into) {
      if (input_.readAt(block_.bodyOffset + at, into) != into.size()) {
        throw changedWhileRead(file_);
      }
    };
    std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize_, left));
    std::shared_ptr<char[]> bytes = buffer();
    readFully(done_, std::span(bytes.get(), size));
    std::size_t end = size;
    if (size < left) {
      if (std::memchr(bytes.get(), '\n', size) != nullptr) {
        end = std::string_view(bytes.get(), size).rfind('\n') + 1;
      } else {
        // A line longer than a chunk: find its end a chunk at a time, then
        // read it whole into a buffer of its size, not one grown to it.
        std::uint64_t lineEnd = done_ + size;
        while (lineEnd < block_.bodySize) {
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, block_.bodySize - lineEnd));
          readFully(lineEnd, std::span(bytes.get(), n));
          if (const auto* nl = static_cast<const char*>(std::memchr(bytes.get(), '\n', n))) {
            lineEnd += static_cast<std::uint64_t>(nl - bytes.get()) + 1;
            break;
          }
          lineEnd += n;
        }
        end = static_cast<std::size_t>(lineEnd - done_);
        bytes.reset(new char[end]);
        readFully(done_, std::span(bytes.get(), end));
      }
    }
    chunk.text = std::string_view(bytes.get(), end);
    chunk.bytes = std::move(bytes);
  }
  done_ += chunk.text.size();
  if (countLines_) line_ += static_cast<std::size_t>(std::count(chunk.text.begin(), chunk.text.end(), '\n'));
  return chunk;
}

}  // namespace natjoin
