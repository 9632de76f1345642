// The warnings, one case per slip that people make in a hand-written table
// file: the input, the exact standard error, and the output file, which is
// the same with and without the warning (the result that the input says,
// however unlikely it was meant). Each case runs four ways:
//  - plainly: exit 0, the warnings on standard error, OUT written;
//  - with -q: exit 0, nothing on standard error, the same OUT;
//  - with --strict: exit 1, the same warnings labelled errors and a last
//    line, an existing OUT left exactly as it was (or, for a clean file, as
//    a plain run);
//  - with --strict -q: as --strict, since the warnings are then the reason.
#include <gtest/gtest.h>

#include "run_binary.hpp"
#include "warning_cases.hpp"

namespace natjoin::testing {
namespace {

// Every case: the slips in headers first, then in steps, then in layout.
std::vector<WarningCase> warningCases() {
  std::vector<WarningCase> cases = kHeaderWarningCases;
  for (const auto* more : {&kStepWarningCases, &kLayoutWarningCases}) {
    cases.insert(cases.end(), more->begin(), more->end());
  }
  return cases;
}

TEST(Warnings, EachSlipWarnsAndChangesNothingElse) {
  for (const WarningCase& c : warningCases()) {
    ScratchDir dir;
    writeFile(dir / "in.txt", c.input);
    const std::string output = c.input + "\n" + c.result;

    const RunResult plain = runNatjoin({"in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(plain.status, 0) << c.what;
    EXPECT_EQ(plain.err, c.warnings) << c.what;
    EXPECT_EQ(plain.out, "") << c.what;
    EXPECT_EQ(readFile(dir / "out.txt"), output) << c.what;

    const RunResult quiet = runNatjoin({"-q", "in.txt", "quiet.txt"}, dir.path());
    EXPECT_EQ(quiet.status, 0) << c.what;
    EXPECT_EQ(quiet.err, "") << c.what;
    EXPECT_EQ(readFile(dir / "quiet.txt"), output) << c.what;

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--strict"}, std::vector<std::string>{"--strict", "-q"}}) {
      writeFile(dir / "strict.txt", "precious");
      std::vector<std::string> args = options;
      args.insert(args.end(), {"in.txt", "strict.txt"});
      const RunResult strict = runNatjoin(args, dir.path());
      if (c.count == 0) {
        EXPECT_EQ(strict.status, 0) << c.what;
        EXPECT_EQ(strict.err, "") << c.what;
        EXPECT_EQ(readFile(dir / "strict.txt"), output) << c.what;
        continue;
      }
      const std::string last = "natjoin: " + std::to_string(c.count) +
                               (c.count == 1 ? " warning, which --strict makes an error"
                                             : " warnings, which --strict makes errors") +
                               "; nothing was written\n";
      EXPECT_EQ(strict.status, 1) << c.what;
      // The same list, each line labelled an error.
      std::string errors = c.warnings;
      for (std::size_t at = 0; (at = errors.find("natjoin: warning: ", at)) != std::string::npos;) {
        errors.replace(at, 18, "natjoin: error: ");
      }
      EXPECT_EQ(strict.err, errors + last) << c.what;
      EXPECT_EQ(readFile(dir / "strict.txt"), "precious") << c.what;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "out.txt", "quiet.txt", "strict.txt"}))
        << c.what << ": no temporary file is left";
  }
}

// A large right operand joined with a small first table keeps only the
// rows that can match; the warnings about its rows come all the same.
TEST(Warnings, RowsThatAStepDropsAreWarnedOfToo) {
  std::string input = "(S,Big)\nS(k int)\n1\n\nBig(k int, v text)\n";
  for (int i = 0; i < 100'000; ++i) {
    input += i == 50'000 ? "50000,x,extra\n" : i == 70'000 ? "S(k int),y\n" : std::to_string(i) + ",x\n";
  }
  ScratchDir dir;
  writeFile(dir / "in.txt", input);
  const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "natjoin: warning: in.txt:50006: row has 3 values but table 'Big' declares 2 attributes\n"
            "  50006 | 50000,x,extra\n"
            "  the extra values are ignored: is an attribute missing from the header at line 5,"
            " or does a value hold a comma?\n"
            "natjoin: warning: in.txt:70006: row of table 'Big' looks like the header of table 'S':"
            " is a blank line missing before it?\n"
            "  70006 | S(k int),y\n"
            "  a table begins only after a blank line; 'S' is read from line 2\n");
  EXPECT_EQ(readFile(dir / "out.txt"), input + "\nresult(k int, v text)\n1,x\n");
}

// A step that gives no rows is known only once its rows are counted: its
// warning comes all the same where the step spills, to standard output
// (after the rows, or with --strict before any byte, which then fails), and
// under the step that --explain lists.
TEST(Warnings, AStepOfNoRowsOverSpacedValuesIsWarnedOfOnEveryPath) {
  const std::string input = emp(kEmp, "Ann, 1\nBob, 2\n");
  const std::string output = input + "\nresult(name text, dept int, title text)\n";
  const auto warning = [](const std::string& label) {
    return "natjoin: " + label +
           ": in.txt:3: step 1 gives no rows, but ' 1' of attribute 'dept' in table 'Emp' and '1' in table "
           "'Dept' are equal once the spaces around them are stripped\n"
           "  3 | Ann, 1\n"
           "  7 | 1,Sales\n"
           "  a space next to a comma is part of the value: write the values without spaces around them\n";
  };
  const std::string strict =
      warning("error") + "natjoin: 1 warning, which --strict makes an error; nothing was written\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } runs[] = {
      {{"-S", "1b", "in.txt", "out.txt"}, 0, "", warning("warning")},
      {{"-S", "1b", "-j", "3", "in.txt", "-"}, 0, output, warning("warning")},
      {{"in.txt", "-"}, 0, output, warning("warning")},
      {{"--strict", "in.txt", "-"}, 1, "", strict},
      {{"--strict", "-S", "1b", "in.txt", "-"}, 1, "", strict},
      {{"--strict", "-S", "1b", "in.txt", "out.txt"}, 1, "", strict},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(::testing::PrintToString(run.args));
    ScratchDir dir;
    writeFile(dir / "in.txt", input);
    const RunResult r = runNatjoin(run.args, dir.path());
    EXPECT_EQ(r.status, run.status);
    EXPECT_EQ(r.out, run.out);
    EXPECT_EQ(withoutBudgetWarning(r.err), run.err);
    const bool written = run.status == 0 && run.args.back() == "out.txt";
    EXPECT_EQ(dir.entries(),
              written ? (std::vector<std::string>{"in.txt", "out.txt"}) : std::vector<std::string>{"in.txt"});
    if (written) {
      EXPECT_EQ(readFile(dir / "out.txt"), output);
    }
  }
  ScratchDir dir;
  writeFile(dir / "in.txt", input);
  const RunResult explained = runNatjoin({"-q", "--explain", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(explained.status, 0);
  EXPECT_NE(explained.err.find("  natural join: 0 rows\n"
                               "  warning: line 3: step 1 gives no rows, but ' 1' of attribute 'dept'"),
            std::string::npos)
      << explained.err;
}

}  // namespace
}  // namespace natjoin::testing
