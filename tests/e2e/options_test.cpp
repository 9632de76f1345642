// Options as people already write them: -S sizes as a sort program reads
// them, the warning of a budget below the run's own buffers, -V, --help
// with its options first, and --explain's positions from 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

// A join whose right operand takes some 300 KiB held.
std::string input() {
  std::string text = "(A,B)\nA(k int, a text)\n";
  for (int i = 0; i < 12000; ++i) text += std::to_string(i % 3000) + ",a" + std::to_string(i) + "\n";
  text += "\nB(k int, b text)\n";
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + ",b" + std::to_string(i) + "\n";
  return text;
}

// A bare number is KiB; b, K, M, G, T in either case; N% of physical
// memory. What spills and what is held shows in --explain; a budget below
// the 16 MiB that every run keeps for its buffers is warned of, before
// anything else, with what the run may use, and -q silences it.
TEST(Options, SizesAsSortReadsThem) {
  ScratchDir dir;
  writeFile(dir / "in.txt", input());
  fs::create_directory(dir / "spill");
  const RunResult held = runNatjoin({"in.txt", "held.txt"}, dir.path());
  ASSERT_EQ(held.status, 0) << held.err;
  const struct {
    std::vector<std::string> options;
    bool spilled;
    std::string warning;  // the first line of stderr, or "" for none
  } cases[] = {
      {{"-S", "2g"}, false, ""},
      {{"-S", "2G"}, false, ""},
      {{"-S", "16M"}, false, ""},
      {{"-S", "16384"}, false, ""},
      {{"-S", "50%"}, false, ""},
      {{"-S", "1b"},
       true,
       "natjoin: warning: a memory budget of 1 byte (-S 1b) is below the 16 MiB that every run keeps for "
       "its buffers"},
      {{"-S", "64"},
       true,
       "natjoin: warning: a memory budget of 64 KiB (-S 64) is below the 16 MiB that every run keeps for "
       "its buffers"},
      {{"--buffer-size=16383k"},
       false,
       "natjoin: warning: a memory budget of 16,383 KiB (-S 16383k) is below the 16 MiB that every run keeps "
       "for its buffers"},
      {{"-S", "1m", "-q"}, false, ""},
      {{"-S", "64", "-q"}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> args{"-j", "2", "-T", "spill", "--explain"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"in.txt", "out.txt"});
    const RunResult r = runNatjoin(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(dir / "out.txt") == readFile(dir / "held.txt"));
    EXPECT_EQ(r.err.find("  spilled: ") != std::string::npos, c.spilled) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              c.warning.empty() ? "table 'A' (line 2): 12,000 rows" : c.warning);
    if (!c.warning.empty()) {
      EXPECT_NE(r.err.find("\n  natjoin may use up to about "), std::string::npos) << r.err;
    }
  }
  // The warning comes before an error too, which is the last line.
  const RunResult failed = runNatjoin({"-S", "1b", "-T", "missing", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.starts_with("natjoin: warning: a memory budget of 1 byte")) << failed.err;
  EXPECT_NE(failed.err.find("\nnatjoin: cannot make a spill file in"), std::string::npos) << failed.err;
  EXPECT_TRUE(readFile(dir / "out.txt") == readFile(dir / "held.txt")) << "OUT is left as it was";
}

TEST(Options, ShortVIsVersionAndHelpListsTheOptionsFirst) {
  ScratchDir dir;
  const RunResult version = runNatjoin({"--version"}, dir.path());
  const RunResult v = runNatjoin({"-V"}, dir.path());
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, version.out);
  EXPECT_TRUE(v.out.starts_with("natjoin ")) << v.out;

  const RunResult help = runNatjoin({"--help"}, dir.path());
  ASSERT_EQ(help.status, 0);
  // The usage, one line of what natjoin does, the options; prose after.
  EXPECT_TRUE(help.out.starts_with("Usage: natjoin ")) << help.out;
  const std::size_t options = help.out.find("\n\nOptions:\n");
  EXPECT_LT(options, 500U) << help.out;
  for (const char* later : {"Input format:", "Warnings go to", "Exit status:", "Report problems"}) {
    EXPECT_GT(help.out.find(later), options) << later;
  }
  for (const char* option : {"  --format=FORMAT\n", "  --no-header ", "  -V, --version "}) {
    EXPECT_LT(help.out.find(option), help.out.find("Input format:")) << option;
  }
}

// --explain numbers positions from 1, as warnings number lines and
// values, and groups the digits of its counts as the progress line does.
TEST(Options, ExplainCountsFromOneWithItsDigitsGrouped) {
  ScratchDir dir;
  writeFile(dir / "in.txt", input());
  const RunResult r = runNatjoin({"--explain", "in.txt", "out.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "table 'A' (line 2): 12,000 rows\n"
            "step 1: 'A' with 'B' (line 12004, 3,000 rows)\n"
            "  pair: k int (left position 1, right position 1)\n"
            "  natural join: 12,000 rows\n");
}

}  // namespace
}  // namespace natjoin::testing
