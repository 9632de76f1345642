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

}  // namespace
}  // namespace natjoin::testing
