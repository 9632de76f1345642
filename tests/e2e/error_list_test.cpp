// A run with several errors reports them all, in the order of their lines,
// three of a kind in full and then a count, and writes nothing. Rows with
// too few values, wherever they are, are all found. The same list comes at one thread and at several, into a
// new file (whose rows are checked as they are written) and to standard
// output (whose rows are checked before a byte goes out), and whether the
// short rows are in the first table, a right operand split on several
// threads, or both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

// An input where "{rows}" stands for a table body of rowsWithGaps(): made
// when the case runs, not when every test of the binary registers.
struct Case {
  const char* what;
  std::string input;
  std::string err;
};

std::string shortRow(int line, const std::string& text, const std::string& table) {
  return "natjoin: in.txt:" + std::to_string(line) + ": row has 1 value but table '" + table +
         "' declares 2 attributes\n  " + std::to_string(line) + " | " + text + "\n";
}

// The body of a table of `rows` rows "k<i>,v", every `every`-th of them
// (from the first) short of its second value.
std::string rowsWithGaps(int rows, int every) {
  std::string body;
  for (int i = 0; i < rows; ++i) body += "k" + std::to_string(i) + (i % every == 0 ? "\n" : ",v\n");
  return body;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"short rows in the first table and after it in the right operand",
       "(Emp,Dept)\nEmp(name text, dept int)\nAnn\nBob\nCy\nDi,1\n\nDept(dept int, title text)\n1,Sales\n2\n",
       shortRow(3, "Ann", "Emp") + shortRow(4, "Bob", "Emp") + shortRow(5, "Cy", "Emp") +
           "natjoin: 1 more row with too few values (not shown)\n"},
      {"a short row in the right operand before those of the first table",
       "(Emp,Dept)\nDept(dept int, title text)\n1,Sales\n2\n\nEmp(name text, dept int)\nAnn,1\nBob\nCy\n",
       shortRow(4, "2", "Dept") + shortRow(8, "Bob", "Emp") + shortRow(9, "Cy", "Emp")},
      {"short rows in the first table alone",
       "(Emp,Dept)\nEmp(name text, dept int)\nAnn,1\nBob\nCy,1\nDi\n\nDept(dept int, title text)\n1,Sales\n",
       shortRow(4, "Bob", "Emp") + shortRow(6, "Di", "Emp")},
      {"a thousand short rows over many stretches of the first table",
       "(L,R)\nL(k text, v text)\n{rows}\nR(k text, w text)\nk1,x\n",
       shortRow(3, "k0", "L") + shortRow(203, "k200", "L") + shortRow(403, "k400", "L") +
           "natjoin: 997 more rows with too few values (not shown)\n"},
      // No attribute shared: the right operand is split on several threads.
      {"a thousand short rows over the sections of a large right operand",
       "(L,R)\nL(a text, x text)\nk1,x\n\nR(k text, v text)\n{rows}",
       shortRow(6, "k0", "R") + shortRow(206, "k200", "R") + shortRow(406, "k400", "R") +
           "natjoin: 997 more rows with too few values (not shown)\n"},
      // A key shared with a small first table: the right operand's rows are
      // filtered by its keys as they are split.
      {"a thousand short rows in a large right operand filtered by the first table's keys",
       "(L,R)\nL(k text, x text)\nk1,x\n\nR(k text, v text)\n{rows}",
       shortRow(6, "k0", "R") + shortRow(206, "k200", "R") + shortRow(406, "k400", "R") +
           "natjoin: 997 more rows with too few values (not shown)\n"},
  };
  return all;
}

class ShortRows : public ::testing::TestWithParam<Case> {};

TEST_P(ShortRows, AreAllReportedInLineOrderAndNothingIsWritten) {
  const Case& c = GetParam();
  ScratchDir dir;
  std::string input = c.input;
  if (const std::size_t at = input.find("{rows}"); at != std::string::npos) {
    input.replace(at, 6, rowsWithGaps(200'000, 200));
  }
  writeFile(dir / "in.txt", input);
  for (const char* threads : {"1", "3"}) {
    for (const char* out : {"out.txt", "-"}) {
      SCOPED_TRACE(std::string("-j ") + threads + " to " + out);
      const RunResult r = runNatjoin({"-j", threads, "in.txt", out}, dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
    }
  }
}

// Names that no table bears come first (line 1), then the headers that
// cannot be read, in file order whatever the order of the query.
TEST(ErrorList, NamesAndHeadersThatFailAreAllListed) {
  ScratchDir dir;
  writeFile(dir / "in.txt",
            "(Loc,Emp,Foo,Dept,Bar,Baz,Qux)\nEmp(name text, dept int,)\nAnn,1\n\nDept(dept int, title "
            "text,)\n1,Sales\n\nLoc()\n1\n");
  const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string tables = "; tables: 'Emp', 'Dept', 'Loc'\n  1 | (Loc,Emp,Foo,Dept,Bar,Baz,Qux)\n";
  EXPECT_EQ(r.err,
            "natjoin: in.txt:1: query names table 'Foo', which is not in the file" + tables +
                "natjoin: in.txt:1: query names table 'Bar', which is not in the file" + tables +
                "natjoin: in.txt:1: query names table 'Baz', which is not in the file" + tables +
                "natjoin: in.txt:2: attribute list of table 'Emp' ends in a comma\n"
                "  2 | Emp(name text, dept int,)\n"
                "natjoin: in.txt:5: attribute list of table 'Dept' ends in a comma\n"
                "  5 | Dept(dept int, title text,)\n"
                "natjoin: in.txt:8: header of table 'Loc' lists no attributes; expected a line such as "
                "Loc(id int, name text)\n"
                "  8 | Loc()\n"
                "natjoin: 1 more name that no table bears (not shown)\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
}

// A new user's file: two names that no table bears, four short rows and a
// header missing a comma. One run reports all of it, in the order of the
// file, the warnings among the errors; with -q the errors alone; with
// --strict the warnings are errors of the one list. The same at one thread
// and at several, into a new file and to standard output.
TEST(ErrorList, EveryProblemOfAFileInOneRun) {
  ScratchDir dir;
  writeFile(dir / "in.txt",
            "(Emp,Dpt,Dept,Loc)\nEmp(name text, dept int)\nAnn,1\nBob\nCy\nDi,2\nEd\nFay\n\n"
            "Dept(dept int title text)\n1,Sales\n2,Audit\n");
  const std::string tables = "; tables: 'Emp', 'Dept'\n  1 | (Emp,Dpt,Dept,Loc)\n";
  const std::string errors = "natjoin: in.txt:1: query names table 'Dpt', which is not in the file" + tables +
                             "  did you mean 'Dept'?\n"
                             "natjoin: in.txt:1: query names table 'Loc', which is not in the file" +
                             tables + shortRow(4, "Bob", "Emp") + shortRow(5, "Cy", "Emp") +
                             shortRow(7, "Ed", "Emp");
  const auto warnings = [](const std::string& label) {
    return "natjoin: " + label +
           ": in.txt:10: header of table 'Dept' does not read cleanly\n"
           "  10 | Dept(dept int title text)\n"
           "  type 'int title text' of attribute 'dept' holds a space: is a comma missing?\n"
           "natjoin: " +
           label +
           ": in.txt:11: row has 2 values but table 'Dept' declares 1 attribute\n"
           "  11 | 1,Sales\n"
           "  1 more row of 'Dept' has extra values too\n"
           "  the extra values are ignored: is an attribute missing from the header at line 10, or does a "
           "value hold a comma?\n";
  };
  const std::string more = "natjoin: 1 more row with too few values (not shown)\n";
  const std::string strict = errors + warnings("error") + more +
                             "natjoin: 2 warnings, which --strict makes errors; nothing was written\n";
  const struct {
    std::vector<std::string> options;
    std::string err;
  } runs[] = {
      {{}, errors + warnings("warning") + more},
      {{"-q"}, errors + more},
      {{"--strict"}, strict},
      {{"--strict", "-q"}, strict},
  };
  for (const auto& run : runs) {
    for (const char* threads : {"1", "3"}) {
      for (const char* out : {"out.txt", "-"}) {
        std::vector<std::string> args = run.options;
        args.insert(args.end(), {"-j", threads, "in.txt", out});
        const RunResult r = runNatjoin(args, dir.path());
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, run.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
      }
    }
  }
}

// The warnings found before a short row of the first table, which is met
// after the right operands are read, come with it: whether the rows are
// checked as they are written (a new file), before (standard output), or
// before a step that spills (-S 1).
TEST(ErrorList, WarningsFoundBeforeAShortRowComeWithIt) {
  ScratchDir dir;
  writeFile(
      dir / "in.txt",
      "(Emp,Dept)\nEmp(name text, Dept int)\nAnn,1\nBob\n\nDept(dept int, title text)\n1,Sales\n2,x,y\n");
  const std::string err =
      shortRow(4, "Bob", "Emp") +
      "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'Dept' of table 'Emp' and "
      "'dept' of table 'Dept' differ only in case\n"
      "  6 | Dept(dept int, title text)\n"
      "  2 | Emp(name text, Dept int)\n"
      "  attributes pair only when name and type are equal; give both one name to join on it\n"
      "natjoin: warning: in.txt:8: row has 3 values but table 'Dept' declares 2 attributes\n"
      "  8 | 2,x,y\n"
      "  the extra values are ignored: is an attribute missing from the header at line 6, or does a value "
      "hold a comma?\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"in.txt", "out.txt"}, std::vector<std::string>{"in.txt", "-"},
        std::vector<std::string>{"-S", "1b", "in.txt", "out.txt"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = runNatjoin(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutBudgetWarning(r.err), err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
  }
}

// A query name one slip away from a table's name gets a "did you mean".
TEST(ErrorList, QueryNamesThatNearlyMatchATableGetAHint) {
  const struct {
    const char* name;
    const char* hint;  // empty: none fits
  } cases[] = {
      {"Dpt", "  did you mean 'Dept'?\n"},   // a letter left out
      {"Dpet", "  did you mean 'Dept'?\n"},  // two neighbouring letters swapped
      {"Depts", "  did you mean 'Dept'?\n"}, {"DEPT", "  did you mean 'Dept'?\n"}, {"Dp", ""}, {"Site", ""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string query = std::string("(Emp,") + c.name + ")";
    writeFile(dir / "in.txt",
              query + "\nEmp(name text, dept int)\nAnn,1\n\nDept(dept int, title text)\n1,Sales\n");
    const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, std::string("natjoin: in.txt:1: query names table '") + c.name +
                         "', which is not in the file; tables: 'Emp', 'Dept'\n  1 | " + query + "\n" + c.hint)
        << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ShortRows, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& c) { return caseName(c.param.what); });

}  // namespace
}  // namespace natjoin::testing
