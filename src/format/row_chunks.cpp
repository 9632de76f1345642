#include "row_chunks.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>

namespace natjoin {

RowChunks::RowChunks(const TableBlock& block, const ByteSource& input, std::size_t chunkSize, bool countLines)
    : block_(block),
      input_(input),
      chunkSize_(std::max<std::size_t>(chunkSize, 1)),
      countLines_(countLines),
      line_(block.firstRowLine) {}

std::optional<RowChunk> RowChunks::next() {
  if (done_ >= block_.bodySize) return std::nullopt;
  const std::uint64_t left = block_.bodySize - done_;
  RowChunk chunk;
  chunk.offset = done_;
  chunk.firstLine = line_;
  if (block_.held) {
    const std::string_view rest = block_.body.substr(static_cast<std::size_t>(done_));
    const std::size_t newline = rest.find('\n', std::min(chunkSize_, rest.size()) - 1);
    chunk.text = rest.substr(0, newline == std::string_view::npos ? rest.size() : newline + 1);
  } else {
    // Read a chunk's worth and hand out the lines it holds whole; a longer
    // line is read on until its end.
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize_, left));
    std::shared_ptr<char[]> bytes(new char[capacity]);
    std::size_t used = 0;
    std::size_t end = 0;
    for (;;) {
      const std::size_t n =
          input_.readAt(block_.bodyOffset + done_ + used, std::span(bytes.get() + used, capacity - used));
      if (n == 0) throw std::runtime_error("input read back shorter than it was");
      const auto* from = bytes.get() + used;
      used += n;
      if (used == left) {
        end = used;
        break;
      }
      const std::size_t last = std::string_view(from, n).rfind('\n');
      if (last != std::string_view::npos) {
        end = used - n + last + 1;
        break;
      }
      if (used == capacity) {
        const std::size_t bigger = static_cast<std::size_t>(std::min<std::uint64_t>(capacity * 2, left));
        std::shared_ptr<char[]> grown(new char[bigger]);
        std::memcpy(grown.get(), bytes.get(), used);
        bytes = std::move(grown);
        capacity = bigger;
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
