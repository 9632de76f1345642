#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "errors/error.hpp"
#include "format/block.hpp"
#include "format/header_line.hpp"
#include "format/line_reader.hpp"
#include "format/query_line.hpp"
#include "format/row_chunks.hpp"
#include "format/split.hpp"
#include "format/stream_lines.hpp"
#include "streamed_text.hpp"
#include "table/read.hpp"

namespace natjoin {
namespace {

using Views = std::vector<std::string_view>;
using Strings = std::vector<std::string>;

TEST(Reader, QueryLines) {
  const std::pair<const char*, Views> cases[] = {
      {"(Emp,Dept,Site)", {"Emp", "Dept", "Site"}},
      {"x(Emp,Dept)y", {"Emp", "Dept"}},
      {"(Emp, Dept)", {"Emp", " Dept"}},
      {"(Emp,,Dept)", {"Emp", "", "Dept"}},
      {"(Emp,Dept,)", {"Emp", "Dept"}},
      {"()", {}},
      {"", {}},
      {"Emp,Dept", {"Emp", "Dept"}},     // no "(": the whole line
      {"(Emp,Dept", {"Emp", "Dept"}},    // no ")": to the end
      {")x(Emp,Dept", {"Emp", "Dept"}},  // ")" first: from "(" to the end
      {"Emp)(Dept", {"Dept"}},
      {"(A B,C\tD)", {"A B", "C\tD"}},
  };
  for (const auto& [line, names] : cases) EXPECT_EQ(parseQuery(line), names) << line;
}

TEST(Reader, HeaderLines) {
  struct Case {
    const char* line;
    const char* name;
    std::int64_t declared;
    Strings names;
    Strings types;
  };
  const Case cases[] = {
      {"T(id int, name text)", "T", 2, {"id", "name"}, {"int", "text"}},
      {"T(id int,   name text)", "T", 2, {"id", "name"}, {"int", "text"}},
      {"T(id  int, name text)", "T", 2, {"id", "name"}, {" int", "text"}},
      {"T(id int ,name text)", "T", 2, {"id", "name"}, {"int ", "text"}},
      {"T(id unsigned int)", "T", 1, {"id"}, {"unsigned int"}},
      {"T( id int)", "T", 1, {""}, {"id int"}},
      {"T(id)", "T", 1, {"id"}, {"id"}},
      {"T(id int) ", "T", 1, {"id"}, {"int)"}},
      {"T(id int]", "T", 1, {"id"}, {"int"}},            // the last character goes, whatever it is
      {"T(id\tint)", "T", 1, {"id\tint"}, {"id\tint"}},  // a tab is not a separator
      {"My Table(a b)", "My Table", 1, {"a"}, {"b"}},
      {"T()", "T", 1, {}, {}},
      {"T(a,b)x,", "T", 3, {"a,b)x", "b)x"}, {"a", "b)x"}},  // every comma counts
      {"NoParens", "NoParens", 1, {"NoParen"}, {"NoParen"}},
      {"T(", "T", 1, {}, {}},
  };
  for (const Case& c : cases) {
    const HeaderLine h = parseHeader(c.line);
    EXPECT_EQ(h.name, c.name) << c.line;
    EXPECT_EQ(h.declared, c.declared) << c.line;
    EXPECT_EQ(h.names, c.names) << c.line;
    EXPECT_EQ(h.types, c.types) << c.line;
  }
  EXPECT_TRUE(parseHeader("T(a int,)").endsInComma);
  EXPECT_TRUE(parseHeader("T(a int,  )").endsInComma);
  EXPECT_FALSE(parseHeader("T(a int, b int)").endsInComma);
}

TEST(Reader, ValueLines) {
  const std::pair<const char*, Views> cases[] = {
      {"1,Ann", {"1", "Ann"}},  {"1, Ann", {"1", " Ann"}}, {"1,,Ann", {"1", "", "Ann"}},
      {"1,Ann,", {"1", "Ann"}}, {",1", {"", "1"}},         {",", {""}},
      {"   ", {"   "}},
  };
  for (const auto& [line, values] : cases) {
    Views got;
    splitAtCommas(line, got);
    EXPECT_EQ(got, values) << line;
  }
  Views first;
  EXPECT_EQ(splitFirstPieces("a,b,c,d", 2, first), 2U);
  EXPECT_EQ(first, (Views{"a", "b"}));
}

TEST(Reader, LinesDropOnlyTheCarriageReturnBeforeALineFeed) {
  LineReader in("a\r\n\r\nb\rc\n\r");
  EXPECT_EQ(in.next(), "a");
  EXPECT_EQ(in.next(), "") << "a line of CR LF is blank";
  EXPECT_EQ(in.next(), "b\rc");
  EXPECT_EQ(in.next(), "\r") << "a CR at the very end has no line feed after it";
  EXPECT_EQ(in.next(), std::nullopt);
  EXPECT_EQ(in.lineNumber(), 4U);
}

TEST(Reader, BlocksEndAtBlankLinesAndAtTheEnd) {
  const std::string text = "A(x int)\n1\n   \n\n\n\nB(y int)\n\nC(z int)\n3\n4";
  StreamLines in(text);
  std::vector<Table> tables;
  while (auto t = readTable(in)) tables.push_back(std::move(*t));
  ASSERT_EQ(tables.size(), 3U);
  EXPECT_EQ(tables[0].getRowNum(), 2) << "a line of spaces is a row";
  EXPECT_EQ(tables[0].getRow(1), (Strings{"   "}));
  EXPECT_EQ(tables[1].getRowNum(), 0);
  EXPECT_EQ(tables[2].getName(), "C");
  EXPECT_EQ(tables[2].getRow(1), (Strings{"4"})) << "the last line needs no line end";

  StreamLines trailing("A(x int)\n1\n\n\n\n");
  EXPECT_TRUE(readTable(trailing).has_value());
  EXPECT_FALSE(readTable(trailing).has_value()) << "blank lines at the end are not a table";
}

TEST(Reader, TableKeepsEveryValueOfALineAndTheCommaCount) {
  StreamLines in("T(a int, b text)\n1,x,extra\n1\n");
  const Table t = readTable(in).value();
  EXPECT_EQ(t.getAttribNum(), 2);
  EXPECT_EQ(t.getRow(0), (Strings{"1", "x", "extra"}));
  EXPECT_EQ(t.getRow(1), (Strings{"1"}));
}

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
