/*
 * Tests Table as a container, without joining or printing it. Tables are filled through setAttribs
 * and insertRow, then read back through the copying accessors, through value() and through the
 * views, which must all agree. The declared attribute count is independent of the lists and rows
 * actually held, and a position outside what is held throws TableError.
 */
#include "natjoin/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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
  // Lengths 2, 0, 3 and 4 under a declared count of 2. The string with a zero byte is given its
  // length, as it would otherwise end before its first character.
  const std::vector<Strings> rows = {{"1", "x"}, {}, {"", "", ""}, {"a,b", std::string("\0z", 2), "3", "4"}};
  for (const Strings& r : rows) t.insertRow(r);
  EXPECT_EQ(t.getAttribNum(), 2) << "setAttribs leaves the declared count alone";
  EXPECT_EQ(t.getAttribs(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(t.getAttribsType(), (Strings{"int"}));
  ASSERT_EQ(t.getRowNum(), 4);
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(t.getRow(i), rows[static_cast<std::size_t>(i)]);
  EXPECT_THROW(t.getRow(4), TableError);
  EXPECT_THROW(t.getRow(-1), TableError);
  // In place, a value at a time: past the end of a row (into the next
  // one's values, or past the last) is an error, not a read.
  EXPECT_EQ(t.value(3, 1), std::string_view("\0z", 2));
  // In turn: just past a row of two, the first place of an empty row, just past the last row's
  // values, and two rows that do not exist.
  for (const auto& [row, k] : {std::pair{0, 2}, {1, 0}, {3, 4}, {4, 0}, {-1, 0}}) {
    EXPECT_THROW((void)t.value(row, static_cast<std::size_t>(k)), TableError) << row << "," << k;
  }
  // The same through the views, which copy nothing.
  EXPECT_TRUE(std::ranges::equal(t.attributes(), Strings{"a", "b", "c"}));
  EXPECT_TRUE(std::ranges::equal(t.attributeTypes(), Strings{"int"}));
  for (std::int32_t i = 0; i < 4; ++i) {
    const Table::RowView row = t.row(i);
    const Strings& expected = rows[static_cast<std::size_t>(i)];
    ASSERT_EQ(row.size(), expected.size());
    EXPECT_TRUE(std::ranges::equal(row, expected)) << i;
    // Compares addresses, not characters: equal text in a copy would not pass.
    for (std::size_t k = 0; k < row.size(); ++k) EXPECT_EQ(row[k].data(), t.value(i, k).data()) << "in place";
    EXPECT_THROW((void)row[row.size()], TableError);
  }
  EXPECT_TRUE(t.row(1).empty());
  EXPECT_THROW((void)t.row(4), TableError);
  EXPECT_THROW((void)t.row(-1), TableError);
}

TEST(Table, CopiesAndAccessorResultsAreIndependent) {
  Table source("T", 1);
  source.setAttribs({"a"}, {"int"});
  source.insertRow(Strings{"1"});
  // The insertion comes after the copying, so storage shared by the two tables would show as a
  // second row in source.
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
