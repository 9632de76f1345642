// The tables of CSV files as one input of the text form: its bytes, and
// the file and line that each of its lines stands for.
#include "delimited/text_form_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/stream_lines.hpp"

namespace natjoin {
namespace {

std::string bytesOf(const ByteSource& source) {
  std::string text(static_cast<std::size_t>(source.size()), '\0');
  EXPECT_EQ(source.readAt(0, text), text.size());
  return text;
}

TEST(TextFormInput, RowsReadInPlaceAndCopiedNameTheirFilesLines) {
  // a.csv is copied (a quoted value of two lines, then a row after it);
  // b.csv is read where it lies, and ends without a line end.
  const std::string a = "k,v\n1,\"x\ny\"\n2,z\n";
  const std::string b = "k,w\n1,p\n2,q";
  const HeldText aFile(a);
  const HeldText bFile(b);
  const std::vector<DelimitedTable> tables = {
      {"a", "a.csv", &aFile}, {"b", "b.csv", &bFile}, {"a", "a.csv", &aFile}};
  std::string spooled;
  const std::vector<TableText> read =
      readTables(tables, Delimited::Csv, 2, [&](std::string_view bytes) { spooled.append(bytes); });
  ASSERT_EQ(read.size(), 2U);
  EXPECT_FALSE(read[0].plain);
  EXPECT_TRUE(read[1].plain);
  const HeldText spool(spooled);
  const std::vector<std::string> query = {"a", "b", "a"};
  const JoinedTables joined = joinTables("in", query, read, spool);
  EXPECT_TRUE(joined.escapedValues);
  EXPECT_EQ(bytesOf(*joined.source),
            "(a,b,a)\n"
            "a(k text, v text)\n"
            "1,x\\ny\n"
            "2,z\n"
            "\n"
            "b(k text, w text)\n"
            "1,p\n"
            "2,q\n");
  const struct {
    std::size_t line;
    std::string place;
  } places[] = {{2, "a.csv:1"}, {3, "a.csv:2"}, {4, "a.csv:4"},
                {6, "b.csv:1"}, {7, "b.csv:2"}, {8, "b.csv:3"}};
  for (const auto& p : places) EXPECT_EQ(joined.origins.place(p.line), p.place) << "line " << p.line;
  EXPECT_EQ(joined.origins.lineName(1), "line 1");
  EXPECT_EQ(joined.origins.lineName(7), "b.csv:2");
}

// Rows are counted as they are checked or copied, so that the scan of the
// joined input passes over them unread: it must find the blocks that a
// scan of the same bytes finds.
TEST(TextFormInput, RowsCountedAheadScanAsTheirBytesDo) {
  const std::string a = "k,v\n1,x\n22,yy\n";            // plain
  const std::string b = "k,w\n1,\"p\nq\"\n2,\n";        // copied: a value of two lines, an empty one
  const std::string c = "k,u\r\n1,a\r\n333,b\r\n\n\n";  // plain, empty lines after its rows
  const HeldText aFile(a);
  const HeldText bFile(b);
  const HeldText cFile(c);
  const std::vector<DelimitedTable> tables = {
      {"a", "a.csv", &aFile}, {"b", "b.csv", &bFile}, {"c", "c.csv", &cFile}};
  std::string spooled;
  const std::vector<TableText> read =
      readTables(tables, Delimited::Csv, 1, [&](std::string_view bytes) { spooled.append(bytes); });
  ASSERT_TRUE(read[0].plain && !read[1].plain && read[2].plain);
  ASSERT_TRUE(read[0].scanned && read[1].scanned && read[2].scanned);
  const HeldText spool(spooled);
  const std::vector<std::string> query = {"a", "b", "c"};
  const JoinedTables joined = joinTables("in", query, read, spool);
  const std::string bytes = bytesOf(*joined.source);
  const HeldText held(bytes);
  LineArena kept;
  StreamLines counted(*joined.source, kept);
  StreamLines scanned(held, kept);
  ASSERT_EQ(counted.next(), scanned.next());  // the query line
  for (std::size_t block = 0; block < 3; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    const std::optional<TableBlock> got = readBlock(counted);
    const std::optional<TableBlock> want = readBlock(scanned);
    ASSERT_TRUE(got && want);
    EXPECT_EQ(got->header, want->header);
    EXPECT_EQ(got->headerLine, want->headerLine);
    EXPECT_EQ(got->rowCount, want->rowCount);
    EXPECT_EQ(got->longestRow, want->longestRow);
    EXPECT_EQ(got->bodyOffset, want->bodyOffset);
    EXPECT_EQ(got->bodySize, want->bodySize);
  }
  EXPECT_FALSE(readBlock(counted));
  EXPECT_EQ(counted.lineNumber(), scanned.lineNumber());
}

}  // namespace
}  // namespace natjoin
