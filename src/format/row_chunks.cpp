#include "format/row_chunks.hpp"

#include <algorithm>
#include <new>
#include <span>
#include <string_view>

#include "errors/diagnostics.hpp"

namespace natjoin {

RowChunks::RowChunks(std::string_view file, const TableBlock& block, const ByteSource& input,
                     std::size_t chunkSize, bool countLines)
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

std::string_view RowChunks::bytesAt(std::uint64_t at, std::size_t n, char* into) const {
  if (block_.held) return block_.body.substr(static_cast<std::size_t>(at), n);
  if (input_.readAt(block_.bodyOffset + at, std::span(into, n)) != n) throw changedWhileRead(file_);
  return std::string_view(into, n);
}

std::optional<RowChunk> RowChunks::next() {
  if (done_ >= block_.bodySize) return std::nullopt;
  const std::uint64_t left = block_.bodySize - done_;
  RowChunk chunk;
  chunk.offset = done_;
  chunk.firstLine = line_;
  // A chunk's worth, cut after the last line end it holds. Read from the
  // input, it needs a buffer, which the chunk keeps.
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize_, left));
  std::shared_ptr<char[]> bytes = block_.held ? nullptr : buffer();
  std::string_view text = bytesAt(done_, size, bytes.get());
  if (size < left) {
    if (const std::size_t newline = text.rfind('\n'); newline != std::string_view::npos) {
      text = text.substr(0, newline + 1);
    } else {
      // A line longer than a chunk: find its end a chunk at a time, then
      // take it whole, read into a buffer of its size, not one grown to it.
      std::uint64_t lineEnd = done_ + size;
      while (lineEnd < block_.bodySize) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, block_.bodySize - lineEnd));
        const std::string_view more = bytesAt(lineEnd, n, bytes.get());
        if (const std::size_t found = more.find('\n'); found != std::string_view::npos) {
          lineEnd += found + 1;
          break;
        }
        lineEnd += n;
      }
      const auto whole = static_cast<std::size_t>(lineEnd - done_);
      if (bytes) bytes.reset(new char[whole]);
      text = bytesAt(done_, whole, bytes.get());
    }
  }
  chunk.text = text;
  chunk.bytes = std::move(bytes);
  done_ += chunk.text.size();
  if (countLines_) line_ += static_cast<std::size_t>(std::count(chunk.text.begin(), chunk.text.end(), '\n'));
  return chunk;
}

}  // namespace natjoin
