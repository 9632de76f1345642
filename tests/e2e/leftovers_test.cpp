// The file that a run writes beside OUT and names for its process
// (`.natjoin-PID-XXXXXX`), for the instant before it is renamed over OUT
// (or from the start, where files cannot be made unnamed): a later run in
// that directory removes it only when its owner holds no lock on it, not
// when a process id says that the owner is gone. Both runs are held in that
// instant by strace, which delays their rename.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

const std::string kInput = "(A,B)\nA(a int)\n1\n2\n\nB(a int, b text)\n1,x\n2,y\n";

bool straceRuns() { return std::system("strace -o /dev/null true > /dev/null 2>&1") == 0; }

// The name of the first file in dir named as a run names the file it
// writes beside OUT, once there is one.
std::string namedBesideOut(const ScratchDir& dir) {
  for (int i = 0; i < 3000; ++i) {
    for (const std::string& name : dir.entries())
      if (name.starts_with(".natjoin-")) return name;
    ::usleep(10000);
  }
  return "";
}

pid_t ownerOf(const std::string& name) { return static_cast<pid_t>(std::stol(name.substr(9))); }

// The state letter of a process in /proc/PID/stat ('Z' for a zombie), or
// 0 when there is no such process.
char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
  return line[line.rfind(')') + 2];
}

// A run killed in the rename window by SIGKILL, in a container whose init
// does not reap: the process stays a zombie, which kill(PID, 0) still
// finds. It holds no lock, so the next run removes its file.
TEST(Leftovers, AKilledRunThatNoOneReapsLeavesAFileTheNextRunRemoves) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot run here: nothing can hold a run with its file named";
  ScratchDir dir;
  writeFile(dir / "in.txt", kInput);
  writeFile(dir / "out.txt", "old\n");
  // This process stands for the init that does not reap: the run's parent
  // ends, and the run becomes this process's child. strace -D traces it
  // from a process apart, so that the run's parent is the one that ends.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    const pid_t run = ::fork();
    if (run == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
      ::execlp("strace", "strace", "-D", "-o", "/dev/null", "-e", "inject=rename:delay_enter=30000000",
               natjoinBinary().c_str(), "in.txt", "out.txt", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::_exit(run > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  const std::string leftover = namedBesideOut(dir);
  ASSERT_FALSE(leftover.empty()) << "the run never named its file";
  const pid_t owner = ownerOf(leftover);
  ASSERT_EQ(::kill(owner, SIGKILL), 0) << leftover << " is not named for the run's process";
  // strace's tracer, this process's child now too, may hold the killed run
  // stopped at its exit: it goes as well, and is reaped.
  std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
  for (pid_t child = 0; children >> child;) {
    if (child == owner) continue;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  for (int i = 0; i < 1000 && stateOf(owner) != 'Z'; ++i) ::usleep(10000);
  ASSERT_EQ(stateOf(owner), 'Z') << "the killed run is not a zombie";
  EXPECT_EQ(::kill(owner, 0), 0) << "a zombie is found by its process id";

  const RunResult next = runNatjoin({"in.txt", "new.txt"}, dir.path());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "new.txt", "out.txt"}));
  EXPECT_EQ(readFile(dir / "out.txt"), "old\n");
  // Reaped only now.
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The command that starts `natjoin in.txt out.txt` in dir, with its rename
// delayed by 3 s, in a PID namespace of its own where its process id is
// `pid`; or "" when no PID namespace can be made here. (The leak check of
// a sanitized build cannot run under strace.)
std::string inAnotherNamespace(const ScratchDir& dir, pid_t pid) {
  for (const std::string unshare : {"unshare -p -f --mount-proc", "unshare -U -r -p -f --mount-proc"}) {
    if (std::system((unshare + " true > /dev/null 2>&1").c_str()) != 0) continue;
    return unshare + " sh -c 'echo " + std::to_string(pid - 1) + " > /proc/sys/kernel/ns_last_pid; cd \"" +
           dir.path().string() +
           "\" && ASAN_OPTIONS=detect_leaks=0 exec strace -o /dev/null -e inject=rename:delay_enter=3000000 "
           "\"$NATJOIN_BINARY\" in.txt "
           "out.txt' > /dev/null 2>&1";
  }
  return "";
}

// A live run in another PID namespace (a container sharing the directory)
// whose process id names no process here: the next run here keeps its
// file, since the run holds its lock, and the run puts its output in
// place.
TEST(Leftovers, ALiveRunInAnotherPidNamespaceKeepsItsFile) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot run here: nothing can hold a run with its file named";
  ScratchDir dir;
  writeFile(dir / "in.txt", kInput);
  writeFile(dir / "out.txt", "old\n");
  // An id free here, which the run takes in its namespace.
  std::mt19937 random{std::random_device{}()};
  pid_t free = 0;
  for (int i = 0; i < 100 && free == 0; ++i) {
    const pid_t pid = std::uniform_int_distribution<pid_t>(5000, 30000)(random);
    if (::kill(pid, 0) != 0 && errno == ESRCH) free = pid;
  }
  ASSERT_NE(free, 0);
  const std::string command = inAnotherNamespace(dir, free);
  if (command.empty())
    GTEST_SKIP() << "unshare cannot make a PID namespace here, as root or in a user namespace";
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string named = namedBesideOut(dir);
  ASSERT_FALSE(named.empty()) << "the run never named its file: " << command;
  if (::kill(ownerOf(named), 0) == 0 || errno != ESRCH) {
    ::kill(owner, SIGTERM);
    ::waitpid(owner, nullptr, 0);
    GTEST_SKIP() << "the run's id in its namespace, " << ownerOf(named) << ", names a process here too";
  }

  const RunResult next = runNatjoin({"in.txt", "new.txt"}, dir.path());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{named, "in.txt", "new.txt", "out.txt"}));
  int status = 0;
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in the other namespace failed";
  EXPECT_EQ(readFile(dir / "out.txt"), readFile(dir / "new.txt"));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "new.txt", "out.txt"}));
}

}  // namespace
}  // namespace natjoin::testing
