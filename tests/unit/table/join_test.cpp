/*
 * Tests operator+ on tables, the natural join, by three routes. Fixed cases read both operands
 * from text, join them and compare the printed result byte for byte; findPairs and the refusal of
 * malformed operands are tested directly; and random tables are joined both by operator+ and by a
 * plain nested loop, whose results must agree. Printing cuts rows and headings to the declared
 * count, so tests that care about surplus names or values look through the accessors instead of
 * the text.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "format/line_reader.hpp"
#include "natjoin/table.hpp"
#include "table/pairs.hpp"
#include "table/read.hpp"

namespace natjoin {
namespace {

using Strings = std::vector<std::string>;

Table tableOf(const std::string& text) {
  // A text that holds no table makes value() throw, so a mistyped case fails at once instead of
  // joining something empty.
  StreamLines in(text);
  return readTable(in).value();
}

std::string textOf(const Table& t) {
  std::ostringstream out;
  out << t;
  return out.str();
}

// Both operands and the expected result in text form; expected includes the heading and every line
// end, since the comparison is of whole strings.
struct JoinCase {
  const char* what;
  const char* left;
  const char* right;
  const char* expected;
};

TEST(Join, GivesTheNestedLoopResult) {
  const JoinCase cases[] = {
      {"one shared attribute; unmatched left rows vanish, several matches follow the right order",
       "Emp(name text, dept int)\nAnn,1\nBob,2\nCid,1\nDee,3\n",
       "Dept(dept int, title text)\n1,Sales\n2,Audit\n1,Field\n",
       "result(name text, dept int, title "
       "text)\nAnn,1,Sales\nAnn,1,Field\nBob,2,Audit\nCid,1,Sales\nCid,1,Field\n"},
      {"two shared attributes at different positions must both agree", "T(a int, b int)\n1,2\n1,3\n",
       "U(b int, a int, c text)\n2,1,x\n3,9,y\n", "result(a int, b int, c text)\n1,2,x\n"},
      {"a shared name with different types is a Cartesian product", "Item(id int, v text)\n1,x\n2,y\n",
       "Tag(id text, w text)\n1,z\n", "result(id int, v text, id text, w text)\n1,x,1,z\n2,y,1,z\n"},
      {"Cartesian product groups by the left rows", "A(a int)\n1\n2\n", "B(b int)\nx\ny\n",
       "result(a int, b int)\n1,x\n1,y\n2,x\n2,y\n"},
      {"values compare as exact strings", "A(k int, v text)\n1,a\n01,b\n 1,c\n", "B(k int, w text)\n1,z\n",
       "result(k int, v text, w text)\n1,a,z\n"},
      {"types compare as exact strings", "A(k int)\n1\n", "B(k INT)\n1\n", "result(k int, k INT)\n1,1\n"},
      {"every right attribute paired: left attributes only", "A(k int, v text)\n1,a\n2,b\n",
       "B(k int)\n2\n1\n2\n", "result(k int, v text)\n1,a\n2,b\n2,b\n"},
      {"self-join of a table with two equal rows gives four rows", "T(id int, n text)\n1,a\n1,a\n2,b\n",
       "T(id int, n text)\n1,a\n1,a\n2,b\n", "result(id int, n text)\n1,a\n1,a\n1,a\n1,a\n2,b\n"},
      {"empty left operand: heading only", "A(k int, v text)\n", "B(k int, w text)\n1,z\n",
       "result(k int, v text, w text)\n"},
      {"empty right operand of a Cartesian product: heading only", "A(a int)\n1\n", "B(b int)\n",
       "result(a int, b int)\n"},
      {"extra left values are not carried into the right's columns", "A(k int, v text)\n1,a,EXTRA\n",
       "B(k int, w text)\n1,z,MORE\n", "result(k int, v text, w text)\n1,a,z\n"},
  };
  for (const JoinCase& c : cases) {
    const Table left = tableOf(c.left);
    const Table right = tableOf(c.right);
    const Table result = left + right;
    EXPECT_EQ(textOf(result), c.expected) << c.what;
    EXPECT_EQ(result.getName(), "result");
    // The left operand is printed after the join and compared with a fresh reading of its text, so
    // a join that built its result inside that operand would fail here.
    EXPECT_EQ(textOf(left), textOf(tableOf(c.left))) << "operands are not changed";
  }
}

// The left row holds three values for two attributes. getRow gives the row as held, so a surplus
// value at its end, which printing would cut off, still fails the comparison with the three values
// 1, a, z.
TEST(Join, ExtraLeftValuesNeverReachTheResultRows) {
  const Table result = tableOf("A(k int, v text)\n1,a,EXTRA\n") + tableOf("B(k int, w text)\n1,z\n");
  EXPECT_EQ(result.getRow(0), (Strings{"1", "a", "z"}));
}

// The result's width is the left count plus the right count less the distinct right positions
// paired, not less the pairs. In the first case the right k pairs with both left k's: 3 + 2 - 1 =
// 4 attributes, where taking off one per pair would give 3. Its row 1,2,b vanishes because both
// left k's must equal the right one.
TEST(Join, RepeatedAttributeNamesKeepCountAttributesAndRowsInAgreement) {
  struct Case {
    const char* what;
    const char* left;
    const char* right;
    const char* expected;
  };
  const Case cases[] = {
      // One right attribute pairs with two left ones: it is left out once.
      {"repeated on the left", "A(k int, k int, v text)\n1,1,a\n1,2,b\n", "B(k int, w text)\n1,z\n",
       "result(k int, k int, v text, w text)\n1,1,a,z\n"},
      // Both sides repeat it: four pairs, two distinct right positions.
      {"repeated on both sides", "A(k int, k int)\n1,1\n", "B(k int, k int)\n1,1\n1,2\n",
       "result(k int, k int)\n1,1\n"},
      // Only one of the two right k's pairs; the other stays in heading and rows.
      {"repeated on the right with different types", "A(k int)\n1\n", "B(k int, k text)\n1,x\n2,y\n",
       "result(k int, k text)\n1,x\n"},
  };
  for (const Case& c : cases) {
    const Table result = tableOf(c.left) + tableOf(c.right);
    EXPECT_EQ(textOf(result), c.expected) << c.what;
    // The count, the heading and every row must have the same length; the printed text alone would
    // hide names or values beyond the count.
    EXPECT_EQ(static_cast<std::size_t>(result.getAttribNum()), result.getAttribs().size()) << c.what;
    for (std::int32_t r = 0; r < result.getRowNum(); ++r) {
      EXPECT_EQ(static_cast<std::size_t>(result.getAttribNum()), result.getRow(r).size()) << c.what;
    }
  }
}

// Left a at 0 pairs with right 1 and 3 but not 2, whose type is text; b at 1 pairs with 0; the
// second a, at 2, pairs with 1 and 3 again. The order is part of the check, as the vectors are
// compared element by element.
TEST(Join, PairsAreEveryEqualNameAndTypeInLeftThenRightOrder) {
  AttributeList left{{"a", "b", "a"}, {"int", "int", "int"}};
  AttributeList right{{"b", "a", "a", "a"}, {"int", "int", "text", "int"}};
  std::vector<std::tuple<std::string, int, int>> got;
  for (const Quad& q : findPairs(left, right)) got.emplace_back(q.attrib, q.leftIndex, q.rightIndex);
  const std::vector<std::tuple<std::string, int, int>> expected = {
      {"a", 0, 1}, {"a", 0, 3}, {"b", 1, 0}, {"a", 2, 1}, {"a", 2, 3}};
  EXPECT_EQ(got, expected);
}

TEST(Join, RefusesOperandsShorterThanTheyDeclare) {
  // insertRow takes a row of any length, so the missing value comes to light only in the join. It
  // is v that is missing, not the shared k, so comparing keys alone would not find it; the row is
  // tried on both sides.
  Table shortRow("A", 2);
  shortRow.setAttribs({"k", "v"}, {"int", "text"});
  shortRow.insertRow(Strings{"1"});
  Table shortHeading("B", 2);
  shortHeading.setAttribs({"k"}, {"int"});
  Table negative("C", -1);
  const Table fine = tableOf("D(k int)\n1\n");
  EXPECT_THROW(shortRow + fine, TableError);
  EXPECT_THROW(fine + shortRow, TableError);
  EXPECT_THROW(shortHeading + fine, TableError);
  EXPECT_THROW(fine + negative, TableError);
}

// The join as the plain nested loop over the accessors, the simplest
// statement of what operator+ must give.
Table nestedLoopJoin(const Table& a, const Table& b) {
  // The declared counts bound every loop below, so the operands must have a count of at least 0
  // and headings and rows no shorter than it; randomTable gives only such tables.
  const auto L = static_cast<std::size_t>(a.getAttribNum());
  const auto R = static_cast<std::size_t>(b.getAttribNum());
  const Strings an = a.getAttribs(), at = a.getAttribsType(), bn = b.getAttribs(), bt = b.getAttribsType();
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  // A set, because one right attribute may pair with several left ones and must still be left out
  // just once.
  std::set<std::size_t> dropped;
  for (std::size_t i = 0; i < L; ++i) {
    for (std::size_t j = 0; j < R; ++j) {
      if (an[i] == bn[j] && at[i] == bt[j]) {
        pairs.emplace_back(i, j);
        dropped.insert(j);
      }
    }
  }
  Strings names(an.begin(), an.begin() + static_cast<std::ptrdiff_t>(L));
  Strings types(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(L));
  for (std::size_t j = 0; j < R; ++j) {
    if (!dropped.count(j)) {
      names.push_back(bn[j]);
      types.push_back(bt[j]);
    }
  }
  Table out("result", static_cast<std::int32_t>(names.size()));
  out.setAttribs(names, types);
  for (std::int32_t x = 0; x < a.getRowNum(); ++x) {
    const Strings ra = a.getRow(x);
    for (std::int32_t y = 0; y < b.getRowNum(); ++y) {
      const Strings rb = b.getRow(y);
      // Every pair must agree. With no pairs the match stays true for each two rows, which gives
      // the Cartesian product.
      bool match = true;
      for (const auto& [i, j] : pairs) match = match && ra[i] == rb[j];
      if (!match) continue;
      // Cut to the declared count, so that extra left values do not shift the right's columns; the
      // loop up to R leaves out extra right values likewise.
      Strings row(ra.begin(), ra.begin() + static_cast<std::ptrdiff_t>(L));
      for (std::size_t j = 0; j < R; ++j) {
        if (!dropped.count(j)) row.push_back(rb[j]);
      }
      out.insertRow(row);
    }
  }
  return out;
}

// The pools are small so that shared attributes, repeated names, equal names of different types
// and equal keys all come up often. A width of 0 and a table without rows are possible too, and
// "1" and "01" must stay different keys.
Table randomTable(std::mt19937& rng) {
  static const Strings kNames = {"a", "b", "c"};
  static const Strings kTypes = {"int", "text"};
  static const Strings kValues = {"0", "1", "", "01"};
  auto pick = [&](const Strings& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  const auto width = static_cast<std::int32_t>(std::uniform_int_distribution<int>(0, 3)(rng));
  Table t("T", width);
  Strings names, types;
  for (std::int32_t i = 0; i < width; ++i) {
    names.push_back(pick(kNames));
    types.push_back(pick(kTypes));
  }
  t.setAttribs(names, types);
  const int rows = std::uniform_int_distribution<int>(0, 6)(rng);
  for (int r = 0; r < rows; ++r) {
    Strings row;
    // About one row in five gets a value more than the heading declares; none gets fewer, which
    // the join would refuse.
    const int extra = std::uniform_int_distribution<int>(0, 4)(rng) == 0 ? 1 : 0;
    for (std::int32_t i = 0; i < width + extra; ++i) row.push_back(pick(kValues));
    t.insertRow(row);
  }
  return t;
}

TEST(Join, HashJoinEqualsNestedLoopOnRandomTables) {
  // The fixed seed repeats the same tables on every run with one standard library, so the round
  // number in a failure is enough to find its operands again.
  std::mt19937 rng(20261216);
  for (int round = 0; round < 3000; ++round) {
    const Table a = randomTable(rng);
    const Table b = randomTable(rng);
    const Table fast = a + b;
    const Table slow = nestedLoopJoin(a, b);
    ASSERT_EQ(fast.getAttribNum(), slow.getAttribNum()) << "round " << round;
    ASSERT_EQ(fast.getAttribs(), slow.getAttribs()) << "round " << round;
    ASSERT_EQ(fast.getAttribsType(), slow.getAttribsType()) << "round " << round;
    // ASSERT rather than EXPECT: the loop below reads both tables by the same row numbers, and
    // getRow throws past the end.
    ASSERT_EQ(fast.getRowNum(), slow.getRowNum()) << "round " << round;
    for (std::int32_t r = 0; r < fast.getRowNum(); ++r)
      ASSERT_EQ(fast.getRow(r), slow.getRow(r)) << "round " << round;
  }
}

}  // namespace
}  // namespace natjoin
