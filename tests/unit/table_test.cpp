/*
 * Pins down how a Table stores and returns what it is given: the declared column count, the header
 * lists and the rows are kept independently, without being checked against one another. Bad row or
 * value indexes must throw TableError, and changing a copy must leave its source untouched.
 */
#include "natjoin/table.hpp"

#include <gtest/gtest.h>

namespace natjoin {
namespace {

using Strings = std::vector<std::string>;

TEST(Table, NewTableHasItsNameAndCountAndNothingElse) {
  const Table t("Emp", 2);
  EXPECT_EQ(t.getName(), "Emp");
  EXPECT_EQ(t.getAttribNum(), 2);
  EXPECT_EQ(t.getRowNum(), 0);
  EXPECT_TRUE(t.getAttribs().empty());
  EXPECT_TRUE(t.getAttribsType().empty());
}

TEST(Table, RowsComeBackAsInsertedWhateverTheirLength) {
  Table t("T", 2);
  t.setAttribs({"a", "b", "c"}, {"int"});
  // The explicit length 2 keeps the embedded NUL; built from the bare literal, the string would
  // end before it and be empty.
  const std::vector<Strings> rows = {{"1", "x"}, {}, {"", "", ""}, {"a,b", std::string("\0z", 2), "3", "4"}};
  for (const Strings& r : rows) t.insertRow(r);
  EXPECT_EQ(t.getAttribNum(), 2) << "setAttribs leaves the declared count alone";
  EXPECT_EQ(t.getAttribs(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(t.getAttribsType(), (Strings{"int"}));
  // Fatal on mismatch, so the loop below doesn't run against a wrong row count.
  ASSERT_EQ(t.getRowNum(), 4);
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(t.getRow(i), rows[static_cast<std::size_t>(i)]);
  EXPECT_THROW(t.getRow(4), TableError);
  EXPECT_THROW(t.getRow(-1), TableError);
  // In place, a value at a time: past the end of a row (into the next
  // one's values, or past the last) is an error, not a read.
  EXPECT_EQ(t.value(3, 1), std::string_view("\0z", 2));
  // Row 0 holds two values, so index 2 is one past its end; row 1 is empty, so even index 0 fails.
  for (const auto& [row, k] : {std::pair{0, 2}, {1, 0}, {3, 4}, {4, 0}, {-1, 0}}) {
    EXPECT_THROW((void)t.value(row, static_cast<std::size_t>(k)), TableError) << row << "," << k;
  }
}

TEST(Table, CopiesAndAccessorResultsAreIndependent) {
  Table source("T", 1);
  source.setAttribs({"a"}, {"int"});
  source.insertRow(Strings{"1"});
  Table copy(source);
  copy.insertRow(Strings{"2"});
  EXPECT_EQ(source.getRowNum(), 1);
  EXPECT_EQ(copy.getRowNum(), 2);
  EXPECT_EQ(copy.getRow(0), (Strings{"1"}));

  auto row = source.getRow(0);
  row[0] = "changed";
  auto attribs = source.getAttribs();
  attribs.push_back("b");
  EXPECT_EQ(source.getRow(0), (Strings{"1"}));
  EXPECT_EQ(source.getAttribs(), (Strings{"a"}));
}

}  // namespace
}  // namespace natjoin
