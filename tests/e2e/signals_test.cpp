// Signals that reach a run while it writes its output: a signal that ends
// the run must leave no file behind (but for the instant SIGKILL can hit,
// whose leftover the next run removes), and one that was ignored when the
// run started (nohup, trap '' INT) must stay ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

// Two one-column tables whose product, 400 million rows, keeps a run busy
// writing for far longer than any of these tests waits.
std::string longRun() {
  std::string text = "(A,B)\nA(a int)\n";
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "\n";
  text += "\nB(b int)\n";
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "\n";
  return text;
}

// Starts `natjoin in.txt out.txt` in dir, with `ignored` ignored from the
// start (0 for none), and returns once the run has its output open.
pid_t startWriting(const ScratchDir& dir, int ignored) {
  const pid_t pid = ::fork();
  if (pid < 0) return pid;
  if (pid == 0) {
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::execl(natjoinBinary().c_str(), natjoinBinary().c_str(), "in.txt", "out.txt",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The output is open once the process holds a descriptor of a file in
  // dir other than the input (named or not).
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int i = 0; i < 1000; ++i) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fds, ec)) {
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      if (target.starts_with(dir.path().string()) && !target.ends_with("/in.txt")) return pid;
    }
    ::usleep(10000);
  }
  ADD_FAILURE() << "the run never opened its output";
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

TEST(Signals, EndingTheRunLeavesNoFileBehind) {
  std::vector<int> signals{SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};
  // Only an unnamed output file survives SIGKILL without a trace.
  if (!portableBinary()) signals.push_back(SIGKILL);
  const std::string input = longRun();
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir;
    writeFile(dir / "in.txt", input);
    const pid_t pid = startWriting(dir, 0);
    ASSERT_GT(pid, 0);
    ::kill(pid, sig);
    const int status = waitFor(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
  }
}

TEST(Signals, ASignalIgnoredAtTheStartStaysIgnored) {
  const std::string input = longRun();
  for (const int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir;
    writeFile(dir / "in.txt", input);
    const pid_t pid = startWriting(dir, sig);
    ASSERT_GT(pid, 0);
    ::kill(pid, sig);
    ::usleep(200000);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the ignored signal ended the run, status " << status;
    ::kill(pid, SIGTERM);
    waitFor(pid);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
  }
}

// SIGKILL between naming the new file and renaming it over an existing OUT
// (held there by a rename that strace delays) leaves that file, named for
// its process, and OUT as it was. The next run that puts an output in
// place in that directory removes it; it keeps a live run's file (whose
// lock is held) and names that are not of that form. Without strace, the
// leftover is made by hand, named for a process that has ended.
TEST(Signals, AFileThatSigkillLeftIsRemovedByTheNextRun) {
  ScratchDir dir;
  const std::string input = "(A)\nA(a int)\n1\n";
  writeFile(dir / "in.txt", input);
  writeFile(dir / "out.txt", "old\n");
  const std::string live = ".natjoin-" + std::to_string(::getpid()) + "-abcdef";
  const std::vector<std::string> kept{live, ".natjoin-abcdef", ".natjoin-12x-abcdef", ".natjoin-1-abcdefg"};
  for (const std::string& name : kept) writeFile(dir / name, "not a leftover\n");
  // A live run holds the lock of its file, as this process does of `live`.
  const int liveFd = ::open((dir / live).c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(liveFd, F_OFD_SETLK, &lock), 0);
  const auto isNew = [&](const std::string& name) {
    return name.starts_with(".natjoin-") && std::find(kept.begin(), kept.end(), name) == kept.end();
  };

  std::string leftover;
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") == 0) {
    const pid_t tracer = ::fork();
    ASSERT_GE(tracer, 0);
    if (tracer == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
      ::execlp("strace", "strace", "-f", "-o", "/dev/null", "-e", "inject=rename:delay_enter=10000000",
               natjoinBinary().c_str(), "in.txt", "out.txt", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 1000 && leftover.empty(); ++i) {
      for (const std::string& name : dir.entries())
        if (isNew(name)) leftover = name;
      if (leftover.empty()) ::usleep(10000);
    }
    ASSERT_FALSE(leftover.empty()) << "the run never named its new file";
    const pid_t run = static_cast<pid_t>(std::stol(leftover.substr(9)));
    EXPECT_EQ(::kill(run, SIGKILL), 0) << "the name is not of the run's process: " << leftover;
    waitFor(tracer);
  } else {
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    waitFor(ended);
    leftover = ".natjoin-" + std::to_string(ended) + "-Ab3dEf";
    writeFile(dir / leftover, "half\n");
  }
  EXPECT_EQ(readFile(dir / "out.txt"), "old\n");
  EXPECT_TRUE(fs::exists(dir / leftover));

  const RunResult r = runNatjoin({"in.txt", "new.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"in.txt", "new.txt", "out.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.entries(), expected);
  ::close(liveFd);
}

}  // namespace
}  // namespace natjoin::testing
