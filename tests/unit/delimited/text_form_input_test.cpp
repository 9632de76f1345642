// The tables of CSV files as one input of the text form: its bytes, and
// the file and line that each of its lines stands for.
#include "delimited/text_form_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/byte_source.hpp"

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

}  // namespace
}  // namespace natjoin
