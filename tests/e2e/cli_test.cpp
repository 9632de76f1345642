// The command line as a user meets it: help, version, options, standard
// input and output, --explain, and a reader that goes away early.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "cartesian_input.hpp"
#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

// The tables share only dept int: Ann's 1 finds Sales, while Bob's 2 finds nothing and drops out
// of the result.
const std::string kInput =
    "(Emp,Dept)\nEmp(name text, dept int)\nAnn,1\nBob,2\n\nDept(dept int, title text)\n1,Sales\n";
// A full run repeats its input, then a blank line and the result table. kInput must stay defined
// above, as this initializer reads it.
const std::string kOutput = kInput + "\nresult(name text, dept int, title text)\nAnn,1,Sales\n";

TEST(CommandLine, HelpVersionAndUsageErrors) {
  ScratchDir dir;
  for (const char* help : {"--help", "-h"}) {
    const RunResult r = runNatjoin({help}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(
        "Usage: natjoin [-q] [-r] [--strict] [--explain] [--format=FORMAT] "
        "[--no-header]\n               [-j N] [-S SIZE] [-T DIR] [--no-progress] [--] IN OUT\n"))
        << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    EXPECT_NE(r.out.find("Report problems"), std::string::npos) << "where to report problems";
    EXPECT_EQ(r.err, "");
  }
  const RunResult version = runNatjoin({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(version.out.rfind("natjoin ", 0), 0U) << version.out;
  EXPECT_NE(version.out.find("\nCopyright (C) 2026 The natjoin developers"), std::string::npos)
      << version.out;
  EXPECT_NE(version.out.find("\nLicense MIT"), std::string::npos) << version.out;

  const RunResult unknown = runNatjoin({"--frobnicate", "in", "out"}, dir.path());
  // Status 2 marks a usage error; a fault in the input gives 1, as the bad query further down
  // does.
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
  // The sh that system() starts expands $NATJOIN_BINARY, because the whole command stands in
  // double quotes; the single quotes then keep the path whole for bash. pipefail makes a failure
  // of natjoin the pipeline's status, which would otherwise be that of cat.
  const std::string command =
      "cd '" + dir.path().string() +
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
    // The first redirection truncates log, so each path starts afresh, and the group then appends
    // to it. The group's status is that of its last echo, so it is the comparison of the file's
    // content that judges natjoin's output.
    const std::string command =
        "cd '" + dir.path().string() +
        "' && printf 'previous\\n' > log && { echo before; '$NATJOIN_BINARY' in.txt " + path +
        "; echo after; } >> log";
    EXPECT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0) << path;
    EXPECT_EQ(readFile(dir / "log"), "previous\nbefore\n" + kOutput + "after\n") << path;
  }
  // Nothing else may remain in the directory, such as a temporary file or one named after a
  // descriptor.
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
      "not paired, types differ: id int (left position 1) vs id text (right position 1)",
      "Cartesian product (no attribute pairs): 2 rows",
      "  warning: line 6: step 1 is a Cartesian product,"
      " but attribute 'id' is 'int' in table 'Item' and 'text' in table 'Tag'\n",
      "step 2: result with 'Emp' (line 9, 1 row)",
      "pair: v text (left position 2, right position 1)",
      "natural join: 1 row",
  };
  // Each search starts at the previous hit, which checks the order as well as the presence. A
  // missing line leaves the position alone, so the ones after it are still tested.
  std::size_t from = 0;
  for (const char* line : expected) {
    const std::size_t at = r.err.find(line, from);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << r.err;
    if (at != std::string::npos) from = at;
  }
  // The same run without --explain must write the same bytes.
  const RunResult plain = runNatjoin({"in.txt", "plain.txt"}, dir.path());
  EXPECT_EQ(readFile(dir / "out.txt"), readFile(dir / "plain.txt"));
}

// -r writes the result table alone, wherever the option stands, to a file
// or to standard output, with the line end and the name a full run gives
// it; after "--", "-r" is a path.
TEST(CommandLine, ResultOnlyWritesTheResultAlone) {
  // With a single table there is no join step, so the result keeps the name Staff instead of
  // "result", and its lines end in CR LF like the input's.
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
  // A fresh directory for each case, so that an out.txt left by one cannot satisfy the next.
  for (const auto& c : cases) {
    ScratchDir dir;
    writeFile(dir / "in.txt", c.input);
    // The last case passes "-r" after "--" and needs a file of that name to read.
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
  // The product has 2000 * 2000 = 4,000,000 rows, far more than a pipe buffers, so natjoin is
  // still writing when the reader goes away.
  writeFile(dir / "in.txt", cartesianOf(2000));

  for (const auto disposition : {SIG_DFL, SIG_IGN}) {
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The disposition is set before execl because both the default and the ignored state carry
    // over into the new program. _exit is reached only if execl fails, and it leaves without
    // running the test process's exit handlers in the child.
    if (pid == 0) {
      ::signal(SIGPIPE, disposition);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      // The child does not change directory, so the input is named by its path through dir.
      const std::string input = (dir / "in.txt").string();
      ::execl(natjoinBinary().c_str(), natjoinBinary().c_str(), input.c_str(), "-",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    char some[16];
    // One successful read shows that output has begun; closing the only read end left then makes a
    // later write fail.
    EXPECT_GT(::read(out[0], some, sizeof some), 0);
    ::close(out[0]);
    std::string messages;
    char buffer[256];
    // Reading ends only when no write end is open, which is why the parent closed its own copy of
    // err[1] first. Draining before waitpid also keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
      messages.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(messages, "");
    // By default the signal kills the process, so there is no exit status to read. When it is
    // ignored, the write returns an error and natjoin exits by itself with 1.
    if (disposition == SIG_DFL) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    }
  }
}

}  // namespace
}  // namespace natjoin::testing
