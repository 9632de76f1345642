// A query as it is built from its input: the errors (and their hints) for
// what it cannot join, which table a name takes, the line end that the
// output follows, and the row counts, checked before any row goes out.
#include "query/query.hpp"

#include <gtest/gtest.h>

#include "errors/error.hpp"
#include "format/line_reader.hpp"
#include "query_rows.hpp"
#include "run/run.hpp"

namespace natjoin {
namespace {

using testing::Collect;
using testing::evaluate;
using testing::Rows;

std::string errorOf(const std::string& text) {
  try {
    evaluate(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Query, RejectsWhatItCannotJoinNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"()\nA(a int)\n", "in.txt:1: query names no table"},
      {"", "in.txt:1: query names no table"},
      {"(A,,B)\nA(a int)\n\nB(b int)\n", "in.txt:1: query has an empty table name (name 2 of 3)"},
      {"(A,Dpt)\nA(a int)\n\nDept(b int)\n",
       "in.txt:1: query names table 'Dpt', which is not in the file; tables: 'A', 'Dept'"},
      {"(A)\n", "in.txt:1: query names table 'A', which is not in the file; the file holds no table"},
      {"(A)\n\nA()\n", "in.txt:3: header of table 'A' lists no attributes"},
      {"(A)\nA(a int,)\n", "in.txt:2: attribute list of table 'A' ends in a comma"},
      {"(A)\nA(a int, )\n", "in.txt:2: attribute list of table 'A' ends in a comma"},
      {"(A)\nA(a int, b int),\n",
       "in.txt:2: header of table 'A' lists 2 attributes but its 2 commas declare 3"},
      {"(A,B)\nA(a int, b text)\n1,x\n2\n\nB(c int)\n",
       "in.txt:4: row has 1 value but table 'A' declares 2 attributes"},
      {"(A,B)\nA(a int)\n1\n\nB(b int, c int)\n1,2\n\n3,4\n", "(no error)"},
      {"(A,B)\nA(a int)\n1\n\nB(b int, c int)\n1,2\n3,\n",
       "in.txt:7: row has 1 value but table 'B' declares 2 attributes"},
      {"(A)\nA(a int)\n1\n\nB(,,, broken\n", "(no error)"},  // tables not named are not checked
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(errorOf(text).substr(0, std::string(message).size()), message) << text;
  }
}

// A name that no table bears, where the query most likely meant one: the
// hint under the error's excerpt of the query line.
TEST(Query, NamesThatNoTableBearsGetAHintWhereOneFits) {
  const std::string tables = "\nEmp(name text, dept int)\nAnn,1\n\nDept(dept int, title text)\n1,Sales\n";
  const std::pair<const char*, const char*> cases[] = {
      {"(Emp, Dept)",
       "  did you mean 'Dept'? A space next to a comma is part of the name: write the names "
       "without spaces"},
      {"(Emp,Dept )",
       "  did you mean 'Dept'? A space next to a comma is part of the name: write the names "
       "without spaces"},
      {"(Emp,dept)", "  did you mean 'Dept'?"},
      {"(Emp,Depts)", "  did you mean 'Dept'?"},
      {"(Emp,Dpt)", "  did you mean 'Dept'?"},   // a letter left out
      {"(Emp,Dpet)", "  did you mean 'Dept'?"},  // two neighbouring letters swapped
      {"(Emp,Dp)", ""},                          // too short to be one letter off: 2 bytes
      {"(Emp,Title)", ""},
      {"Emp(name text, dept int)",
       "  the file must begin with a query line such as (Emp,Dept); line 1 looks like the header of table "
       "'Emp': is the query line missing?"},
  };
  for (const auto& [query, hint] : cases) {
    try {
      evaluate(std::string(query) + tables);
      ADD_FAILURE() << query;
    } catch (const Error& e) {
      ASSERT_EQ(e.notes().size(), std::string(hint).empty() ? 1U : 2U) << query;
      if (e.notes().size() == 2) {
        EXPECT_EQ(e.notes()[1], hint) << query;
      }
    }
  }
}

TEST(Query, FirstTableOfANameWinsAndSelfJoinsUseIt) {
  const Rows rows = evaluate("(T,T)\nT(a int)\n1\n1\n\nT(a int)\n9\n");
  EXPECT_EQ(rows, (Rows{{"1"}, {"1"}, {"1"}, {"1"}}));
}

TEST(Query, LineEndFollowsTheQueryLine) {
  EXPECT_EQ(lineEndOf("(A)\r\nA(a int)\r\n"), "\r\n");
  EXPECT_EQ(lineEndOf("(A)\nA(a int)\r\n"), "\n");
  EXPECT_EQ(evaluate("(A,B)\r\nA(a int)\r\n1\r\n\r\nB(a int, b text)\r\n1,x\r\n"), (Rows{{"1", "x"}}));
}

TEST(Query, CountsEachRowOnce) {
  const auto count = [](const char* text) {
    Query query(LineOrigins("x"), text);
    return natjoin::Run(query).count();
  };
  EXPECT_EQ(count("(A)\nA(a int)\n1\n2\n"), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(count("(A,A,A)\nA(a int)\n1\n2\n"), (std::vector<std::uint64_t>{2, 2, 2}));
}

// A pass that does not check the first table's rows as it goes (count(),
// run()) checks them first, where they were left to the pass: a short row
// is reported as such, not as an input that changed while it was read.
TEST(Query, CountAndRunCheckRowsLeftToThePass) {
  const char* text = "(A,B)\nA(k int, a text)\n1,x\n2\n\nB(k int)\n1\n";
  for (const bool counting : {true, false}) {
    Query query(LineOrigins("in.txt"), text);
    natjoin::Run checked(query, natjoin::Run::FirstRows::AsRun);
    ASSERT_EQ(checked.state(), natjoin::Run::State::RowsLeftToPass);
    ASSERT_NE(checked.rowCheck(), nullptr);
    Collect sink(query);
    try {
      counting ? checked.count() : checked.run(sink);
      ADD_FAILURE() << "a short row passed";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "in.txt:4: row has 1 value but table 'A' declares 2 attributes") << counting;
    }
    EXPECT_EQ(checked.state(), natjoin::Run::State::Checked);
    EXPECT_EQ(checked.rowCheck(), nullptr);
    EXPECT_TRUE(sink.rows.empty());
  }
}

// Both shapes of a step that can pass the limit: a product, and a natural
// join whose rows all share one key. Either must be counted before the
// first row goes out.
TEST(Query, CountsPastTheLimitAreAnError) {
  // The message names the step, its tables (their header lines are its
  // notes) and why the result grows.
  const struct {
    const char* text;
    const char* message;
    std::vector<std::string> notes;
  } cases[] = {
      {"(A,B)\nA(a int)\n1\n2\n\nB(b int)\n1\n2\n",
       "in.txt:6: join step 1, 'A' with 'B', would give more than 3 rows: a Cartesian product of 2 \u00d7 2 "
       "rows "
       "(no attribute has the same name and type in both)",
       {"  2 | A(a int)", "  6 | B(b int)"}},
      {"(A,B)\nA(k int)\n1\n1\n\nB(k int)\n1\n1\n",
       "in.txt:6: join step 1, 'A' with 'B', would give more than 3 rows: a natural join on 'k int' in which "
       "one "
       "row matches up to 2 of the 2 rows of 'B'",
       {"  2 | A(k int)", "  6 | B(k int)"}},
  };
  for (const auto& [text, message, notes] : cases) {
    {
      Query query(LineOrigins("in.txt"), text, 4);
      Collect sink(query);
      EXPECT_EQ(natjoin::Run(query).run(sink), (std::vector<std::uint64_t>{2, 4})) << text;
    }
    Collect untouched;
    try {
      Query query(LineOrigins("in.txt"), text, 3);
      natjoin::Run checked(query, natjoin::Run::FirstRows::AsRun);
      ADD_FAILURE() << "a fourth row passed a limit of three: " << text;
      checked.run(untouched);
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), message) << text;
      EXPECT_EQ(e.notes(), notes) << text;
    }
    EXPECT_TRUE(untouched.rows.empty()) << "nothing is written before the count is known: " << text;
  }
}

}  // namespace
}  // namespace natjoin
