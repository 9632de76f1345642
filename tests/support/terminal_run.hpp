#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace natjoin::testing {

// The natjoin binary run on a pseudo-terminal of its own, as from a shell:
// the terminal is its controlling terminal, its standard output and its
// standard error; standard input is stdinFd (the child's copy), or
// /dev/null when -1. What the binary writes to the terminal is read as it
// comes, so that a test can wait for a line and then send a signal.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& args, const std::filesystem::path& cwd, int stdinFd = -1,
              int columns = 80);
  // Kills and reaps the binary if it still runs.
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  pid_t pid() const { return pid_; }
  // Reads the terminal until what it showed from byte `from` on holds
  // text, or for at most `seconds`; whether it does.
  bool waitFor(std::string_view text, double seconds, std::size_t from = 0);
  // Reads the terminal until the binary closes it, and reaps the binary:
  // its exit status, or 128 + the signal that ended it.
  int finish();
  // Every byte that the binary wrote to the terminal so far.
  const std::string& shown() const { return shown_; }

 private:
  // Reads what comes within `seconds`; false when nothing did, or the
  // terminal is closed.
  bool readSome(double seconds);

  int master_ = -1;
  pid_t pid_ = -1;
  std::string shown_;
};

}  // namespace natjoin::testing
