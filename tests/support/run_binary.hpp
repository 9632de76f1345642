#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace natjoin::testing {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

// A user to run the binary as: as root, permission bits do not stop reads
// and writes, so runs that must meet them switch to an unprivileged user.
struct RunAs {
  uid_t uid;
  gid_t gid;
};

// The binary under test: $NATJOIN_BINARY where it is set, so that the same
// tests can run another build of natjoin; else the one built beside the
// tests, and $NATJOIN_BINARY is then set to it. Shell scripts of the tests
// name the binary as "$NATJOIN_BINARY".
const std::string& natjoinBinary();
// Whether the binary under test was built with every POSIX fallback
// (NATJOIN_PORTABLE), as $NATJOIN_PORTABLE_BINARY says.
bool portableBinary();

// Runs the natjoin binary with args in directory cwd, standard input from
// stdinPath ("" for /dev/null), and waits for it. With a user, the child
// takes that user's ids (dropping supplementary groups) before entering cwd,
// which that user must be able to enter; standard output and error are
// opened before, so they need not be writable by it. Status 127 means the
// child could not be set up; its standard error then says why.
// inChild, when given, runs in the child just before the binary starts
// (to set a resource limit or a signal's disposition); it must be safe
// after fork().
RunResult runNatjoin(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const std::string& stdinPath = "", std::optional<RunAs> user = std::nullopt,
                     void (*inChild)() = nullptr);

std::string readFile(const std::filesystem::path& path);

// Standard error without the warning of a budget below the run's own
// buffers that a small -S gives first, for a test of what else it says.
std::string withoutBudgetWarning(const std::string& err);
// A test's name made of a case's description: its letters and digits, with
// one underscore for each run of anything else.
std::string caseName(std::string_view what);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the entries in the directory, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

}  // namespace natjoin::testing
