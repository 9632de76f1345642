// The thread count that -j sets: every count writes the same bytes, and
// counts out of range are usage errors.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "cartesian_input.hpp"
#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

// The output is the same byte for byte whatever the thread count, also
// where one row of the first table gives megabytes (handed over in pieces),
// where one value is longer than a piece, and where most rows give nothing;
// up to the largest count -j takes, far past the CPUs there are.
TEST(Threads, EveryThreadCountWritesTheSameBytes) {
  std::string chain = "(A,B,C)\nA(k int, a text)\n";
  for (int i = 0; i < 30000; ++i) chain += std::to_string(i % 997) + ",a" + std::to_string(i) + "\n";
  chain += "\nB(k int, m int)\n";
  for (int i = 0; i < 997; i += 3) chain += std::to_string(i) + "," + std::to_string(i % 7) + "\n";
  chain += "\nC(m int, c text)\n";
  for (int i = 0; i < 7; ++i) chain += std::to_string(i) + ",c" + std::to_string(i) + "\n";
  // Values longer than the pieces the output is handed over in.
  std::string longRows = "(L,R)\nL(k int, v text)\n";
  for (std::size_t i = 0; i < 6; ++i) {
    longRows +=
        std::to_string(i % 2) + "," + std::string(100'000 * (i + 1), static_cast<char>('a' + i)) + "\n";
  }
  longRows += "\nR(k int, w text)\n0,r0\n1,r1\n0,r2\n";
  const std::pair<const char*, std::string> inputs[] = {
      {"chain", chain},
      {"long rows", longRows},
      {"product", cartesianOf(700)},
      {"one table, CR LF", "(A)\r\nA(a int)\r\n1\r\n2\r\n"},
  };
  for (const auto& [what, input] : inputs) {
    ScratchDir dir;
    writeFile(dir / "in.txt", input);
    std::string expected;
    for (const char* threads : {"1", "2", "3", "8", "1024"}) {
      const RunResult r = runNatjoin({"-j", threads, "in.txt", "out.txt"}, dir.path());
      ASSERT_EQ(r.status, 0) << what << " -j " << threads << ": " << r.err;
      const std::string out = readFile(dir / "out.txt");
      if (expected.empty()) expected = out;
      EXPECT_TRUE(out == expected) << what << ": -j " << threads << " differs from -j 1";
    }
  }
  ScratchDir dir;
  for (const char* bad : {"0", "x", "2x", "1025", ""}) {
    const RunResult r = runNatjoin({"-j", bad, "in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("natjoin: thread count"), std::string::npos) << r.err;
  }
}

// A stack limit of 64 GiB: every thread's stack is that large, and no
// thread can be started (pthread_create fails with EAGAIN).
void hugeStacks() {
  const rlimit huge{rlim_t{64} << 30, rlim_t{64} << 30};
  ::setrlimit(RLIMIT_STACK, &huge);
}

// Where no thread can be started, a run goes on with the threads it has,
// down to this one, says nothing of it, and writes the same bytes: held or
// spilled, with the input copied apart or not.
TEST(Threads, ThreadsThatCannotStartAreDoneWithout) {
  ScratchDir dir;
  std::string input = "(A,B)\nA(k int, a text)\n";
  for (int i = 0; i < 5000; ++i) input += std::to_string(i % 97) + ",a" + std::to_string(i) + "\n";
  input += "\nB(k int, b text)\n";
  for (int i = 0; i < 300; ++i) input += std::to_string(i % 97) + ",b" + std::to_string(i) + "\n";
  writeFile(dir / "in.txt", input);
  const RunResult one = runNatjoin({"-j", "1", "in.txt", "one.txt"}, dir.path());
  ASSERT_EQ(one.status, 0) << one.err;
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-j", "4"}, {"-j", "4", "-S", "2K"}, {"-j", "4", "-r"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.txt", "out.txt"});
    const RunResult r = runNatjoin(args, dir.path(), "", std::nullopt, hugeStacks);
    EXPECT_EQ(r.status, 0) << r.err;
    // Only what the same run says where threads start: the warning of the
    // small budget of -S 2K.
    const RunResult started = runNatjoin(args, dir.path());
    EXPECT_EQ(r.err, started.err);
    EXPECT_EQ(r.err.empty(), options.back() != "2K") << r.err;
    const std::string expected = readFile(dir / "one.txt");
    const std::string out = readFile(dir / "out.txt");
    EXPECT_TRUE(options.back() == "-r" ? expected.ends_with(out) : out == expected)
        << ::testing::PrintToString(options);
  }
}

}  // namespace
}  // namespace natjoin::testing
