/*
 * Runs the binary on a pseudo-terminal and gathers what it writes there. The constructor sets up
 * the terminal and forks; waitFor and finish then both read through readSome, which appends to
 * shown_, so no output is lost between them.
 */
#include "terminal_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "run_binary.hpp"

namespace natjoin::testing {

TerminalRun::TerminalRun(const std::vector<std::string>& args, const std::filesystem::path& cwd, int stdinFd,
                         int columns) {
  // O_CLOEXEC keeps the master out of the binary, and O_NOCTTY keeps the terminal from becoming
  // the test's own.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave = ::ptsname(master_);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  // Built before the fork, so that the child has only system calls left to make.
  std::vector<std::string> copies(args);
  std::string binary = natjoinBinary();
  std::vector<char*> argv{binary.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A session of its own, whose controlling terminal the slave becomes.
    ::setsid();
    const int terminal = ::open(slave.c_str(), O_RDWR);
    const int in = stdinFd >= 0 ? stdinFd : ::open("/dev/null", O_RDONLY);
    if (terminal < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(terminal, 1) < 0 || ::dup2(terminal, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
}

TerminalRun::~TerminalRun() {
  // After finish pid_ is -1, and kill(-1) would signal every process it may.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool TerminalRun::readSome(double seconds) {
  pollfd ready{master_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) shown_.append(buffer, static_cast<std::size_t>(n));
  // EIO: every descriptor of the slave is closed.
  return n > 0 || (n < 0 && errno == EINTR);
}

// Searches before it reads, so text already shown counts even with no time left. Each read gets
// only the time that remains, and the whole of shown_ from `from` is searched again because text
// can arrive split over two reads.
bool TerminalRun::waitFor(std::string_view text, double seconds, std::size_t from) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (shown_.find(text, from) == std::string::npos) {
    const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !readSome(left)) break;
  }
  return shown_.find(text, from) != std::string::npos;
}

int TerminalRun::finish() {
  // Drained before waiting, since a binary blocked on a full terminal would not exit. The 30
  // seconds limit each silence, not the whole run.
  while (readSome(30)) {
  }
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace natjoin::testing
