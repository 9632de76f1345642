// A block's rows handed out a chunk at a time, from held text and from a
// file read again, and the error for a file that changed meanwhile.
#include "format/row_chunks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "errors/error.hpp"
#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/stream_lines.hpp"
#include "streamed_text.hpp"

namespace natjoin {
namespace {

// A block's rows come a chunk at a time: whole lines, in order, each chunk
// numbered by its first line, whether the block is held or read again
// from the input, and whatever the chunk size (a line longer than a chunk
// is a chunk of its own).
TEST(Reader, RowChunksHandOutWholeLinesInOrder) {
  const std::string text = "(A)\nA(x int)\n1\n22\n" + std::string(50, '3') + "\n4\r\n\n5\n666";
  for (const bool held : {true, false}) {
    const HeldText heldSource(text);
    const testing::StreamedText streamedSource(text);
    const ByteSource& source = held ? static_cast<const ByteSource&>(heldSource) : streamedSource;
    for (const std::size_t size : {1U, 2U, 5U, 16U, 1000U}) {
      StreamLines lines(text);
      lines.next();
      std::vector<TableBlock> blocks;
      while (const auto b = readBlock(lines)) blocks.push_back(*b);
      ASSERT_EQ(blocks.size(), 2U);
      for (const TableBlock& block : blocks) {
        TableBlock b = block;
        b.held = held;
        std::string joined;
        std::size_t line = b.firstRowLine;
        RowChunks chunks("in.txt", b, source, size, true);
        while (const auto chunk = chunks.next()) {
          EXPECT_EQ(chunk->offset, joined.size());
          EXPECT_EQ(chunk->firstLine, line);
          EXPECT_FALSE(chunk->text.empty());
          if (joined.size() + chunk->text.size() < b.bodySize) {
            EXPECT_TRUE(chunk->text.ends_with('\n'));
          }
          EXPECT_EQ(held, chunk->bytes == nullptr);
          joined += chunk->text;
          line += static_cast<std::size_t>(std::count(chunk->text.begin(), chunk->text.end(), '\n'));
        }
        EXPECT_EQ(joined, text.substr(b.bodyOffset, b.bodySize)) << held << " " << size;
      }
    }
  }
}

// An input that reads back shorter than it was found has changed since:
// an Error that names it, as every failure a user sees is.
TEST(Reader, RowChunksOfAnInputReadBackShorterAreAnError) {
  class Shrunk final : public ByteSource {
   public:
    explicit Shrunk(std::string_view text) : text_(text) {}
    std::uint64_t size() const override { return text_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<char> into) const override {
      return text_.readAt(offset, into.first(into.size() / 2));
    }

   private:
    HeldText text_;
  };
  const std::string text = "(A)\nA(x int)\n1\n2\n3\n";
  StreamLines lines(text);
  lines.next();
  TableBlock block = *readBlock(lines);
  block.held = false;
  const Shrunk source(text);
  RowChunks chunks("in.txt", block, source, 1000);
  try {
    chunks.next();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "in.txt changed while it was read; the output would not match it");
  }
}

}  // namespace
}  // namespace natjoin
