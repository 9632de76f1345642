// Runs that must fail: the exit status, the message, and the promise that
// the output path is neither created nor changed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "good_input.hpp"
#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

const std::string kLongFirstTableWithAShortLastRow = [] {
  std::string s = "(A,B)\nA(k int, v text)\n";
  for (int i = 0; i < 200000; ++i) s += "1,some value\n";
  return s + "2\n\nB(k int, w text)\n1,y\n";
}();

struct Failing {
  const char* what;
  std::vector<std::string> args;  // run in a directory holding in.txt with `input`
  std::string input;
  int status;
  std::string message;  // stderr must contain this
};

// Each case is a test of its own, named after what it shows.
std::vector<Failing> failingRuns() {
  return {
      {"no arguments", {}, kGood, 2, "natjoin: missing input and output paths"},
      {"one argument", {"in.txt"}, kGood, 2, "natjoin: missing output path"},
      // natjoin *.txt in a directory of three files must not overwrite the second.
      {"extra operand",
       {"in.txt", "out.txt", "c.txt"},
       kGood,
       2,
       "natjoin: extra operand 'c.txt'\n"
       "usage: natjoin [-q] [-r] [--strict] [--explain] [--format=FORMAT] [-j N] [-S SIZE] [-T DIR] "
       "[--no-progress] [--] IN OUT\n"
       "       natjoin --csv|--tsv [OPTION]... [-o OUT] [--] FILE...\n"
       "Try 'natjoin --help'"},
      {"descriptor that is not open",
       {"in.txt", "/dev/fd/999"},
       kGood,
       1,
       "natjoin: cannot write /dev/fd/999: Bad file descriptor"},
      {"missing input", {"nope.txt", "out.txt"}, kGood, 1, "natjoin: cannot open nope.txt: No such file"},
      {"input is a directory", {".", "out.txt"}, kGood, 1, "natjoin: cannot read .: it is a directory"},
      {"unknown table",
       {"in.txt", "out.txt"},
       "(A,Dpt)\nA(k int)\n",
       1,
       "natjoin: in.txt:1: query names table 'Dpt', which is not in the file; tables: 'A'"},
      {"empty name",
       {"in.txt", "out.txt"},
       "(A,,A)\nA(k int)\n",
       1,
       "natjoin: in.txt:1: query has an empty table name"},
      {"no names", {"in.txt", "out.txt"}, "()\nA(k int)\n", 1, "natjoin: in.txt:1: query names no table"},
      {"empty file", {"in.txt", "out.txt"}, "", 1, "natjoin: in.txt:1: query names no table"},
      {"comma after the header",
       {"in.txt", "out.txt"},
       "(A)\nA(k int, v text),\n",
       1,
       "natjoin: in.txt:2: header of table 'A' lists 2 attributes but its 2 commas declare 3"},
      {"no attributes",
       {"in.txt", "out.txt"},
       "(A)\nA()\n",
       1,
       "natjoin: in.txt:2: header of table 'A' lists no attributes"},
      {"trailing comma in header",
       {"in.txt", "out.txt"},
       "(A)\nA(k int, )\n",
       1,
       "natjoin: in.txt:2: attribute list of table 'A' ends in a comma"},
      {"short row on the left",
       {"in.txt", "out.txt"},
       "(A,B)\nA(k int, v text)\n1,x\n2\n\nB(k int)\n1\n",
       1,
       "natjoin: in.txt:4: row has 1 value but table 'A' declares 2 attributes\n  4 | 2\n"},
      // Far more than the output's buffer comes before the short row: none of it may reach stdout.
      {"short row at the end of a long first table, to stdout",
       {"in.txt", "-"},
       kLongFirstTableWithAShortLastRow,
       1,
       "natjoin: in.txt:200003: row has 1 value but table 'A' declares 2 attributes"},
      // To a file, the rows are checked as the output is written, which
      // is then thrown away, on one thread or several (where the input is
      // being copied into it meanwhile).
      {"short row at the end of a long first table, to a file on two threads",
       {"-j", "2", "in.txt", "out.txt"},
       kLongFirstTableWithAShortLastRow,
       1,
       "natjoin: in.txt:200003: row has 1 value but table 'A' declares 2 attributes"},
      {"short row at the end of a long first table, to a file on one thread",
       {"-j", "1", "in.txt", "out.txt"},
       kLongFirstTableWithAShortLastRow,
       1,
       "natjoin: in.txt:200003: row has 1 value but table 'A' declares 2 attributes"},
      {"short row on the right, ending in a comma",
       {"in.txt", "out.txt"},
       "(A,B)\nA(k int)\n1\n\nB(k int, w text)\n1,\n",
       1,
       "natjoin: in.txt:6: row has 1 value but table 'B' declares 2 attributes;"
       " the comma at its end adds no value\n"
       "  6 | 1,\n"
       "  a row that ends in an empty value ends in two commas: '1,,'\n"},
      // A line of spaces looks blank but is a row: it ends no table.
      {"a line of spaces before a blank line",
       {"in.txt", "out.txt"},
       "(A)\nA(k int, w text)\n1,x\n  \n\n",
       1,
       "natjoin: in.txt:4: row has 1 value but table 'A' declares 2 attributes\n"
       "  4 |   \n"
       "  the line holds only spaces or tabs: a blank line, which ends a table, must be empty\n"},
      {"a line of spaces between two tables",
       {"in.txt", "out.txt"},
       "(A,B)\nA(k int)\n1\n \t\nB(k int)\n1\n",
       1,
       "natjoin: in.txt:1: query names table 'B', which is not in the file; tables: 'A'\n"
       "  1 | (A,B)\n"
       "  line 5 looks like its header, but is a row of table 'A': line 4 holds only spaces or tabs, and a "
       "blank line must be empty\n"
       "  4 |  \\x09\n"
       "  5 | B(k int)\n"},
      {"short row of values separated by tabs",
       {"in.txt", "out.txt"},
       "(A)\nA(k int, w text)\n1\tx\n",
       1,
       "natjoin: in.txt:3: row has 1 value but table 'A' declares 2 attributes\n"
       "  3 | 1\\x09x\n"
       "  values are separated by commas only; this row holds tabs\n"},
      // A header whose commas declare an attribute that is not there is
      // blamed for the short row, which is shown too.
      {"header with an empty attribute, on the left",
       {"in.txt", "out.txt"},
       "(A,B)\nA(k int,, v text)\n1,x\n\nB(k int)\n1\n",
       1,
       "natjoin: in.txt:2: header of table 'A' declares 3 attributes but attribute 2 is empty;"
       " the row at line 3 has 2 values\n"
       "  2 | A(k int,, v text)\n"
       "  3 | 1,x\n"},
      {"header with an attribute without a type, on the right",
       {"in.txt", "out.txt"},
       "(A,B)\nA(k int)\n1\n\nB(k int,w)\n1\n",
       1,
       "natjoin: in.txt:5: header of table 'B' declares 2 attributes but attribute 2, 'w', has no type;"
       " the row at line 6 has 1 value\n"
       "  5 | B(k int,w)\n"
       "  6 | 1\n"},
      {"missing blank line before a named table",
       {"in.txt", "out.txt"},
       "(Emp,Dept)\nEmp(name text, dept int)\nAnn,1\nDept(dept int, title text)\n1,Sales\n",
       1,
       "natjoin: in.txt:1: query names table 'Dept', which is not in the file; tables: 'Emp'\n"
       "  1 | (Emp,Dept)\n"
       "  line 4 looks like its header, but is a row of table 'Emp': is a blank line missing before it?\n"
       "  4 | Dept(dept int, title text)\n"},
      {"output directory missing",
       {"in.txt", "no/such/dir/out.txt"},
       kGood,
       1,
       "natjoin: cannot create output file no/such/dir/out.txt: No such file or directory"},
      {"output is a directory", {"in.txt", "."}, kGood, 1, "natjoin: cannot write .: it is a directory"},
      {"device that is full", {"in.txt", "/dev/full"}, kGood, 1, "natjoin: /dev/full: No space left"},
  };
}

// Shown for a case as what it is about, not its bytes.
void PrintTo(const Failing& c, std::ostream* os) { *os << c.what; }

class FailingRun : public ::testing::TestWithParam<Failing> {};

TEST_P(FailingRun, ReportsAndLeavesNoOutput) {
  const Failing& c = GetParam();
  ScratchDir dir;
  writeFile(dir / "in.txt", c.input);
  const RunResult r = runNatjoin(c.args, dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"}) << "nothing may be created";
}

INSTANTIATE_TEST_SUITE_P(Errors, FailingRun, ::testing::ValuesIn(failingRuns()),
                         [](const ::testing::TestParamInfo<Failing>& run) {
                           return caseName(run.param.what);
                         });

TEST(Errors, ExistingOutputIsLeftUntouched) {
  ScratchDir dir;
  writeFile(dir / "in.txt", "(A,B)\nA(k int)\n1\n\nB(k int, w text)\n1\n");
  writeFile(dir / "out.txt", "precious");
  const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(readFile(dir / "out.txt"), "precious");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// Names from the input reach stderr escaped and cut: no escape sequence
// reaches the terminal, and a huge name does not make a huge message.
TEST(Errors, MessagesShowInputBytesSafely) {
  const struct {
    const char* what;
    std::string input;
    std::string message;
  } cases[] = {
      {"escape sequence", "(A,\x1b]0;owned\x07)\nA(k int)\n", "table '\\x1B]0;owned\\x07', which is not"},
      {"leading space", "(A, B)\nA(k int)\n\nB(k int)\n",
       "table ' B', which is not in the file; tables: 'A', 'B'"},
      {"NUL in the name", std::string("(A,B\0C)\nA(k int)\n", 18), "table 'B\\x00C', which is not"},
      {"ten megabyte name", "(A," + std::string(10'000'000, 'N') + ")\nA(k int)\n",
       "table '" + std::string(100, 'N') + "\u2026', which is not"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    writeFile(dir / "in.txt", c.input);
    const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_LT(r.err.size(), 1000U) << c.what;
    for (const char byte : r.err) {
      EXPECT_FALSE(byte == '\x1b' || byte == '\0' || byte == '\x07') << c.what << ": a raw control byte";
    }
  }
}

// --explain groups the pairs of a repeated name instead of listing every
// one of its n * n pairs.
TEST(Errors, ExplainOfRepeatedNamesStaysSmall) {
  ScratchDir dir;
  std::string header = "A(";
  for (int i = 0; i < 1000; ++i) header += i == 0 ? "a int" : ", a int";
  writeFile(dir / "in.txt", "(A,A)\n" + header + ")\n\n");
  const RunResult r = runNatjoin({"--explain", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("pair: a int (left positions 1-1,000, right positions 1-1,000)"), std::string::npos)
      << r.err;
  EXPECT_LT(r.err.size(), 1000U);
}

}  // namespace
}  // namespace natjoin::testing
