// Which rows of a CSV file the text form reads as they stand: those are
// read in place, every other file through the record reader and escaped.
#include "delimited/plain_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "delimited/record_reader.hpp"
#include "format/byte_source.hpp"
#include "trickle.hpp"

namespace natjoin {
namespace {

TEST(PlainRows, OnlyRowsThatTheTextFormReadsAsTheyStand) {
  const struct {
    const char* what;
    std::string rows;
    std::size_t width;
    std::optional<std::size_t> lines;  // nothing: not plain
    std::size_t end;                   // with lines: where the rows end
  } cases[] = {
      {"rows of LF", "1,x\n2,y\n", 2, 2, 8},
      {"rows of CR LF", "1,x\r\n2,y\r\n", 2, 2, 10},
      {"no rows", "", 2, 0, 0},
      {"a last row without a line end", "1,x\n2,y", 2, 2, 7},
      {"empty lines at the end", "1,x\n\n\r\n\n", 2, 1, 4},
      {"spaces inside values", " 1 ,x y\n", 2, 1, 8},
      {"one column", "a\nb\n", 1, 2, 4},
      {"an empty line before a row", "1,x\n\n2,y\n", 2, std::nullopt, 0},
      {"an empty line in one column", "a\n\nb\n", 1, std::nullopt, 0},
      {"an empty value", "1,\n", 2, std::nullopt, 0},
      {"an empty first value", ",x\n", 2, std::nullopt, 0},
      {"a value of spaces", "1,  \n", 2, std::nullopt, 0},
      {"a value of a tab", "\t,x\n", 2, std::nullopt, 0},
      {"a long value of spaces", "1," + std::string(70, ' ') + "\n", 2, std::nullopt, 0},
      {"a long value that begins with spaces", "1," + std::string(70, ' ') + "x\n", 2, 1, 74},
      {"a long value of spaces before a CR LF", std::string(70, ' ') + ",x\r\n", 2, std::nullopt, 0},
      {"too few values", "1\n", 2, std::nullopt, 0},
      {"too many values", "1,x,y\n", 2, std::nullopt, 0},
      {"a quote", "1,\"x\"\n", 2, std::nullopt, 0},
      {"a backslash", "1,a\\b\n", 2, std::nullopt, 0},
      {"a parenthesis", "1,f(x\n", 2, std::nullopt, 0},
      {"a CR inside a value", "1,a\rb\n", 2, std::nullopt, 0},
      {"a CR at the end of the file", "1,x\r", 2, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // After a header and a plain row of every length up to more than two
    // blocks of what is scanned at once, so that the case's bytes meet
    // every place in a block; read a byte at a time too, so that every row
    // meets the end of a read.
    for (std::size_t padding = 0; padding <= 140; ++padding) {
      std::string rows;
      if (padding > 0) {
        rows = std::string(padding, 'a');
        for (std::size_t v = 1; v < c.width; ++v) rows += ",b";
        rows += "\n";
      }
      const std::string file = "k,v\n" + rows + c.rows;
      for (const std::size_t most : {std::size_t{1}, std::size_t{2}, file.size()}) {
        if (most < 3 && padding > 0) continue;
        const testing::Trickle trickle(file, most);
        const std::optional<PlainRows> plain = plainCsvRows(trickle, 4, c.width);
        ASSERT_EQ(plain.has_value(), c.lines.has_value()) << most << " bytes a read, after " << rows;
        if (!plain) continue;
        EXPECT_EQ(plain->lines, *c.lines + (padding > 0 ? 1 : 0));
        EXPECT_EQ(plain->end, 4 + rows.size() + c.end);
      }
    }
    if (!c.lines) continue;
    const std::string file = "k,v\n" + c.rows;
    const HeldText held(file);
    // Plain rows are records of the reader with the same values.
    RecordReader reader("f", held, Delimited::Csv);
    reader.next();
    std::size_t records = 0;
    while (const DelimitedRecord* record = reader.next()) {
      EXPECT_EQ(record->values.size(), c.width);
      ++records;
    }
    EXPECT_EQ(records, *c.lines);
  }
}

// A file of megabytes is scanned in stretches on several threads: what
// one stretch finds must be what the whole file shows, wherever the
// stretches begin.
TEST(PlainRows, EveryThreadCountFindsWhatOneDoes) {
  std::string rows;
  for (std::size_t r = 0; rows.size() < (std::size_t{9} << 20); ++r) {
    rows += std::to_string(r) + ",value " + std::to_string(r % 977) + (r % 3 == 0 ? "\r\n" : "\n");
  }
  const std::size_t middle = rows.find('\n', rows.size() / 2) + 1;
  const struct {
    const char* what;
    std::string rows;
    bool plain;
  } cases[] = {
      {"plain rows", rows, true},
      {"plain rows and empty lines at the end", rows + "\n\r\n\n", true},
      {"an empty line in the middle", rows.substr(0, middle) + "\n" + rows.substr(middle), false},
      {"an empty value in the middle", rows.substr(0, middle) + "1,\n" + rows.substr(middle), false},
      {"a quote near the end", rows + "1,\"x\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "k,v\n" + c.rows;
    const HeldText held(file);
    const std::optional<PlainRows> one = plainCsvRows(held, 4, 2, 1);
    ASSERT_EQ(one.has_value(), c.plain);
    for (const unsigned threads : {2U, 3U, 8U}) {
      const std::optional<PlainRows> many = plainCsvRows(held, 4, 2, threads);
      ASSERT_EQ(many.has_value(), c.plain) << threads << " threads";
      if (!many) continue;
      EXPECT_EQ(many->lines, one->lines) << threads << " threads";
      EXPECT_EQ(many->end, one->end) << threads << " threads";
      EXPECT_EQ(many->longest, one->longest) << threads << " threads";
      // What a scan of the lines in the text form finds: each mark is a
      // line start with the rows before it, and they come in order.
      const std::string_view scanned = std::string_view(file).substr(4, many->end - 4);
      std::size_t longest = 0;
      for (std::size_t at = 0; at < scanned.size();) {
        const std::size_t next = scanned.find('\n', at) + 1;
        longest = std::max(longest, next - at);
        at = next;
      }
      EXPECT_EQ(many->longest, longest) << threads << " threads";
      EXPECT_GT(many->marks.size(), (std::size_t{9} << 20) / kRowMarkEvery / 2) << threads << " threads";
      std::uint64_t after = 0;
      for (const RowMark& mark : many->marks) {
        ASSERT_GT(mark.offset, after) << threads << " threads";
        ASSERT_EQ(scanned[mark.offset - 1], '\n') << threads << " threads, at " << mark.offset;
        ASSERT_EQ(static_cast<std::size_t>(std::count(
                      scanned.begin(), scanned.begin() + static_cast<std::ptrdiff_t>(mark.offset), '\n')),
                  mark.row)
            << threads << " threads, at " << mark.offset;
        after = mark.offset;
      }
    }
  }
}

}  // namespace
}  // namespace natjoin
