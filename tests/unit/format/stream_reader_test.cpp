// One text read every way the tool and the table library read it: held
// whole, as a stream, as a string, and as a file a buffer at a time, of
// texts by hand and at random. Every reading gives the same lines, blocks
// and tables.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "format/block.hpp"
#include "format/line_reader.hpp"
#include "format/stream_lines.hpp"
#include "streamed_text.hpp"
#include "table/read.hpp"

namespace natjoin {
namespace {

// Everything a table holds, for comparing two readings of the same text.
std::string dump(const Table& t) {
  std::string out = t.getName() + "|" + std::to_string(t.getAttribNum());
  for (const auto& list : {t.getAttribs(), t.getAttribsType()}) {
    out += "|";
    for (const std::string& s : list) out += s + "\x1f";
  }
  for (std::int32_t r = 0; r < t.getRowNum(); ++r) {
    out += "|";
    for (const std::string& v : t.getRow(r)) out += v + "\x1f";
  }
  return out;
}

// The readers of <natjoin/read.hpp> read what the tool reads from a whole
// file: the stream one table after table, the string one its first table.
// Texts of the pieces whose order matters: line ends, a lone CR, blank and
// space-only lines, a long line; a few by hand and many at random.
std::vector<std::string> readerTexts() {
  std::vector<std::string> texts = {
      "",
      "\n\n",
      "A(x int)\n1\n\nB(y int)\n2",
      "\r\n\r\nA(x int)\r\n1\r\n\r\nB(y int)\r\n",
      "A(x int)\n1\r",
      "A(x int)\r",
      "A(x int)\n \n\r\r\n2,3,\n\n\n\n",
  };
  const char* pieces[] = {"T(a int, b text)", "1,x", ",", " ", "\r", "\n", "\n", "\r\n", "\n\n"};
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(1, 12)(rng); n > 0; --n) text += pieces[piece(rng)];
    texts.push_back(text);
  }
  return texts;
}

TEST(Reader, StreamAndStringReadersReadWhatTheFileReaderReads) {
  for (const std::string& text : readerTexts()) {
    std::vector<std::string> expected;
    StreamLines lines(text);
    while (const auto t = readTable(lines)) expected.push_back(dump(*t));

    std::istringstream in(text);
    std::vector<std::string> got;
    while (const auto t = readTable(in)) got.push_back(dump(*t));
    EXPECT_EQ(got, expected) << ::testing::PrintToString(text);

    const auto first = readTable(std::string_view(text));
    EXPECT_EQ(first ? dump(*first) : "none", expected.empty() ? "none" : expected.front())
        << ::testing::PrintToString(text);
  }
}

// A file is read a buffer at a time: lines, their numbers and offsets, and
// the blocks found are those of the text held whole, whatever the buffer's
// size, and a header outlives the buffer it was read into.
TEST(Reader, LinesAndBlocksOfAStreamAreThoseOfTheText) {
  std::vector<std::string> texts = readerTexts();
  texts.push_back("(A)\r\nA(x int)\n" + std::string(300, 'v') + "\n\nB(" + std::string(100, 'y') +
                  " int)\n2");
  // Blank lines, and lines holding only a CR, after rows of many lengths,
  // so that they fall at every place of a buffer.
  for (std::size_t k = 0; k < 40; ++k) {
    texts.push_back("(A)\nA(x int)\n1\n" + std::string(k, 'v') +
                    "\r\n\r\nB(y int)\n2\n\r\r\n\nC(z int)\n\r\n");
  }
  for (const std::string& text : texts) {
    for (const std::size_t buffer : {1U, 2U, 3U, 7U, 64U, 4096U}) {
      const testing::StreamedText source(text);
      LineArena kept;
      StreamLines stream(source, kept, buffer);
      StreamLines inPlace(text);
      LineReader held(text);
      for (;;) {
        const auto line = held.next();
        ASSERT_EQ(stream.next(), line) << buffer << ::testing::PrintToString(text);
        ASSERT_EQ(inPlace.next(), line) << ::testing::PrintToString(text);
        if (!line) break;
        ASSERT_EQ(stream.lineNumber(), held.lineNumber());
        ASSERT_EQ(stream.offset(), held.offset());
        ASSERT_EQ(inPlace.offset(), held.offset());
        if (held.lineNumber() == 1) {
          EXPECT_EQ(stream.endedInCrLf(), lineEndOf(text) == "\r\n");
        }
      }

      StreamLines streamBlocks(source, kept, buffer);
      StreamLines heldBlocks(text);
      std::vector<std::string> expected;
      std::vector<std::string> got;
      auto describe = [](const TableBlock& b) {
        return std::string(b.header) + "|" + std::to_string(b.headerLine) + "|" + std::string(b.name) + "|" +
               std::to_string(b.bodyOffset) + "|" + std::to_string(b.bodySize) + "|" +
               std::to_string(b.firstRowLine) + "|" + std::to_string(b.rowCount) + "|" +
               std::to_string(b.longestRow);
      };
      while (const auto b = readBlock(heldBlocks)) {
        expected.push_back(describe(*b));
        EXPECT_TRUE(b->held);
        EXPECT_EQ(b->body, std::string_view(text).substr(b->bodyOffset, b->bodySize));
      }
      while (const auto b = readBlock(streamBlocks)) got.push_back(describe(*b));
      EXPECT_EQ(got, expected) << buffer << ::testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace natjoin
