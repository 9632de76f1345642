// The command line as a user meets it: help, version, options, standard
// input and output, --explain, and a reader that goes away early.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

const std::string kInput =
    "(Emp,Dept)\nEmp(name text, dept int)\nAnn,1\nBob,2\n\nDept(dept int, title text)\n1,Sales\n";
const std::string kOutput = kInput + "\nresult(name text, dept int, title text)\nAnn,1,Sales\n";

// Two one-column tables of n rows each, whose product is n * n rows.
std::string cartesianOf(int n) {
  std::string text = "(A,B)\nA(a int)\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + "\n";
  text += "\nB(b int)\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  ScratchDir dir;
  for (const char* help : {"--help", "-h"}) {
    const RunResult r = runNatjoin({help}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: natjoin [-q] [-r] [--strict] [--explain] [-j N] [--] IN OUT"),
              std::string::npos);
    EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    EXPECT_NE(r.out.find("Report problems"), std::string::npos) << "where to report problems";
    EXPECT_EQ(r.err, "");
  }
  const RunResult version = runNatjoin({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("natjoin ", 0), 0U) << version.out;
  EXPECT_NE(version.out.find("\nCopyright (C) 2026 The natjoin developers"), std::string::npos)
      << version.out;
  EXPECT_NE(version.out.find("\nLicense MIT"), std::string::npos) << version.out;

  const RunResult unknown = runNatjoin({"--frobnicate", "in", "out"}, dir.path());
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("natjoin: unknown option '--frobnicate'"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "");
}

TEST(CommandLine, DoubleDashLetsPathsBeginWithADash) {
  ScratchDir dir;
  writeFile(dir / "-in.txt", kInput);
  const RunResult r = runNatjoin({"--", "-in.txt", "-out.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "-out.txt"), kOutput);
}

TEST(CommandLine, DashReadsStandardInputAndWritesStandardOutput) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kInput);
  const RunResult r = runNatjoin({"-", "-"}, dir.path(), (dir / "in.txt").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kOutput);
  EXPECT_EQ(r.err, "");

  writeFile(dir / "bad.txt", "(Emp,Nope)\nEmp(a int)\n");
  const RunResult bad = runNatjoin({"-", "-"}, dir.path(), (dir / "bad.txt").string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("natjoin: <stdin>:1: query names table 'Nope'"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "") << "the query is checked before anything is written";
}

// /dev/stdout on a pipe leads through links to no path at all; it is
// written directly, like any device.
TEST(CommandLine, DevStdoutOnAPipeIsWrittenDirectly) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kInput);
  const std::string command = "cd '" + dir.path().string() +
                              "' && set -o pipefail && '$NATJOIN_BINARY' in.txt /dev/stdout | cat > piped.txt";
  EXPECT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);
  EXPECT_EQ(readFile(dir / "piped.txt"), kOutput);
}

// A path that names an open descriptor is written through it, as "-" is:
// what the shell appended before and after the run stays in the file.
TEST(CommandLine, PathsOfOpenDescriptorsAreWrittenThroughThem) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kInput);
  for (const char* path : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"}) {
    const std::string command = "cd '" + dir.path().string() +
                                "' && printf 'previous\\n' > log && { echo before; '$NATJOIN_BINARY' in.txt " +
                                path + "; echo after; } >> log";
    EXPECT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0) << path;
    EXPECT_EQ(readFile(dir / "log"), "previous\nbefore\n" + kOutput + "after\n") << path;
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "log"}));
}

// Options may follow the paths, as with most tools.
TEST(CommandLine, OptionsMayFollowThePaths) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kInput);
  const RunResult r = runNatjoin({"in.txt", "out.txt", "--explain"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("natural join: 1 row"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(dir / "out.txt"), kOutput);
}

TEST(CommandLine, ExplainDescribesEachStepAndLeavesTheOutputAlone) {
  ScratchDir dir;
  writeFile(dir / "in.txt",
            "(Item,Tag,Emp)\nItem(id int, v text)\n1,x\n2,y\n\nTag(id text, w text)\n1,z\n\nEmp(v text, n "
            "text)\nx,Ann\n");
  const RunResult r = runNatjoin({"--explain", "in.txt", "out.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const char* expected[] = {
      "table 'Item' (line 2): 2 rows",
      "step 1: 'Item' with 'Tag' (line 6, 1 row)",
      "not paired, types differ: id int (left position 0) vs id text (right position 0)",
      "Cartesian product (no attribute pairs): 2 rows",
      "  warning: line 6: step 1 is a Cartesian product,"
      " but attribute 'id' is 'int' in table 'Item' and 'text' in table 'Tag'\n",
      "step 2: result with 'Emp' (line 9, 1 row)",
      "pair: v text (left position 1, right position 0)",
      "natural join: 1 row",
  };
  std::size_t from = 0;
  for (const char* line : expected) {
    const std::size_t at = r.err.find(line, from);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << r.err;
    if (at != std::string::npos) from = at;
  }
  const RunResult plain = runNatjoin({"in.txt", "plain.txt"}, dir.path());
  EXPECT_EQ(readFile(dir / "out.txt"), readFile(dir / "plain.txt"));
}

// -r writes the result table alone, wherever the option stands, to a file
// or to standard output, with the line end and the name a full run gives
// it; after "--", "-r" is a path.
TEST(CommandLine, ResultOnlyWritesTheResultAlone) {
  const std::string crlf = "(Staff)\r\nStaff(id int, name text)\r\n1,Ann\r\n";
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string path;  // where the output goes; "-" is standard output
    std::string expected;
  } cases[] = {
      {{"-r", "in.txt", "out.txt"},
       kInput,
       "out.txt",
       "result(name text, dept int, title text)\nAnn,1,Sales\n"},
      {{"in.txt", "out.txt", "--result-only"},
       kInput,
       "out.txt",
       "result(name text, dept int, title text)\nAnn,1,Sales\n"},
      {{"in.txt", "-r", "-"}, kInput, "-", "result(name text, dept int, title text)\nAnn,1,Sales\n"},
      {{"-r", "in.txt", "out.txt"}, crlf, "out.txt", "Staff(id int, name text)\r\n1,Ann\r\n"},
      {{"--", "-r", "out.txt"}, kInput, "out.txt", kOutput},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    writeFile(dir / "in.txt", c.input);
    writeFile(dir / "-r", c.input);
    const RunResult r = runNatjoin(c.args, dir.path());
    EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(c.path == "-" ? r.out : readFile(dir / c.path), c.expected) << c.args[0];
  }
}

// A reader that stops early (like `head`) ends the run without a message,
// whether SIGPIPE ends the process or, ignored, turns into a failed write.
TEST(CommandLine, ClosedPipeEndsTheRunQuietly) {
  ScratchDir dir;
  writeFile(dir / "in.txt", cartesianOf(2000));

  for (const auto disposition : {SIG_DFL, SIG_IGN}) {
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(SIGPIPE, disposition);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      const std::string input = (dir / "in.txt").string();
      ::execl(natjoinBinary().c_str(), natjoinBinary().c_str(), input.c_str(), "-", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    char some[16];
    EXPECT_GT(::read(out[0], some, sizeof some), 0);
    ::close(out[0]);
    std::string messages;
    char buffer[256];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
      messages.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(messages, "");
    if (disposition == SIG_DFL) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    }
  }
}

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

// A run that takes more than a second shows a progress line on a terminal's
// standard error, narrower than the terminal, and erases it at the end or
// when a signal ends it; the output is not touched.
// (Where standard error is not a terminal, every other test shows that
// nothing is printed.)
TEST(Progress, ShownOnATerminalAndErasedAtTheEnd) {
  ScratchDir dir;
  writeFile(dir / "in.txt", cartesianOf(700));
  // The run writes into a FIFO whose reader holds it open for 1.5 s before
  // it reads: however fast the machine, the run lasts past a second.
  // With a prefix such as "timeout ...", the reader holds the FIFO for 3 s,
  // and the run's status is the prefix's.
  auto onTerminal = [&](const std::string& options, const std::string& out, int columns = 80,
                        const std::string& prefix = "", int status = 0) {
    const std::string command = "cd '" + dir.path().string() + "' && mkfifo " + out + ".fifo && { { sleep " +
                                (prefix.empty() ? "1.5" : "3") + "; cat > " + out + "; } < " + out +
                                ".fifo & } && script -qec 'stty cols " + std::to_string(columns) + " && " +
                                prefix + "$NATJOIN_BINARY " + options + " in.txt " + out +
                                ".fifo' /dev/null > " + out + ".terminal; status=\\$?; wait; exit \\$status";
    const int raw = std::system(("bash -c \"" + command + "\"").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == status) << command;
    return readFile(dir / (out + ".terminal"));
  };
  const std::string terminal = onTerminal("", "out.txt");
  EXPECT_NE(terminal.find("\rnatjoin: "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" rows written, "), std::string::npos) << terminal;
  EXPECT_TRUE(terminal.ends_with("\r\033[K")) << "the line is erased at the end";
  // At 40 columns every update fits in 39.
  const std::string narrow = onTerminal("", "narrow.txt", 40);
  EXPECT_NE(narrow.find("\rnatjoin: "), std::string::npos) << narrow;
  for (std::size_t at = narrow.find('\r'); at != std::string::npos; at = narrow.find('\r', at + 1)) {
    const std::size_t end = narrow.find("\033[K", at);
    ASSERT_NE(end, std::string::npos) << narrow;
    EXPECT_LE(end - at - 1, 39U) << narrow.substr(at, end - at);
  }
  // Ended by Ctrl-C while the line shows (its reader never reads), the run
  // erases it as it dies.
  const std::string interrupted = onTerminal("", "interrupted.txt", 80, "timeout -s INT 2 ", 124);
  EXPECT_NE(interrupted.find("\rnatjoin: "), std::string::npos) << interrupted;
  EXPECT_TRUE(interrupted.ends_with("\r\033[K")) << "the line is erased after Ctrl-C";
  // -q keeps the terminal quiet too.
  EXPECT_EQ(onTerminal("-q", "quiet.txt"), "");
  const RunResult plain = runNatjoin({"-j", "1", "in.txt", "plain.txt"}, dir.path());
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(readFile(dir / "out.txt") == readFile(dir / "plain.txt"));
  EXPECT_TRUE(readFile(dir / "quiet.txt") == readFile(dir / "plain.txt"));
}

}  // namespace
}  // namespace natjoin::testing
