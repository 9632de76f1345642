// The reader's pieces on single lines and small texts: the query line, a
// header line, a value line, line ends, and where blocks and tables end.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "format/header_line.hpp"
#include "format/line_reader.hpp"
#include "format/query_line.hpp"
#include "format/split.hpp"
#include "format/stream_lines.hpp"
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

// Values are found many bytes at a time, with a last look that overlaps the
// one before: every length around those widths, every limit, commas
// anywhere, against the rule taken a byte at a time. Each text sits in a
// buffer of exactly its size, so that a look past its end is caught.
TEST(Reader, ValueLinesOfEveryLengthSplitAsByteByByte) {
  auto byByte = [](std::string_view text, std::size_t limit) {
    Views pieces;
    while (!text.empty() && pieces.size() < limit) {
      const std::size_t comma = text.find(',');
      pieces.push_back(text.substr(0, comma));
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
    return pieces;
  };
  std::uint32_t seed = 7;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int variant = 0; variant < 24; ++variant) {
      const auto buffer = std::make_unique<char[]>(length);
      for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1664525U + 1013904223U;
        // From no commas to mostly commas, and bytes with the high bit set.
        const bool comma = (seed >> 24) % 24 < static_cast<std::uint32_t>(variant);
        buffer[i] = comma ? ',' : static_cast<char>("a-\x80,"[(seed >> 8) % 3]);
      }
      const std::string_view text(buffer.get(), length);
      for (std::size_t limit = 0; limit <= length + 1; ++limit) {
        Views got;
        got.push_back("kept");
        const std::size_t taken = splitFirstPieces(text, limit, got);
        const Views want = byByte(text, limit);
        EXPECT_EQ(taken, want.size()) << text << " limit " << limit;
        EXPECT_EQ(Views(got.begin() + 1, got.end()), want) << text << " limit " << limit;
        EXPECT_EQ(got.front(), "kept");
        // Keeping fewer pieces than are measured: the pieces past `keep`
        // are counted a block at a time, and the extent must not change.
        const RowExtent wantExtent = extentOf(text, want);
        for (const std::size_t keep : {std::size_t{0}, limit / 2, limit}) {
          Views kept;
          const RowExtent extent = splitRow(text, limit, keep, kept);
          EXPECT_EQ(extent.values, wantExtent.values) << text << " limit " << limit << " keep " << keep;
          EXPECT_EQ(extent.end, wantExtent.end) << text << " limit " << limit << " keep " << keep;
          EXPECT_EQ(kept, Views(want.begin(),
                                want.begin() + static_cast<std::ptrdiff_t>(std::min(keep, want.size()))))
              << text << " limit " << limit << " keep " << keep;
        }
      }
    }
  }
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

}  // namespace
}  // namespace natjoin
