/*
 * Runs the binary under test as a child process and hands back its exit status and output as
 * strings, with helpers for the files around such a run. The child's output goes to files in a
 * scratch directory of that run, not to pipes, so the parent can wait for the end first and read
 * afterwards, however much was written.
 */
#include "run_binary.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace natjoin::testing {

namespace fs = std::filesystem;

namespace {

// Sets $NATJOIN_BINARY before any test runs, so that the tests' shell
// scripts can name the binary as "$NATJOIN_BINARY" whichever one it is.
const bool binaryNamed = ::setenv("NATJOIN_BINARY", NATJOIN_BINARY, 0) == 0;

}  // namespace

const std::string& natjoinBinary() {
  static const std::string binary = (static_cast<void>(binaryNamed), std::getenv("NATJOIN_BINARY"));
  return binary;
}

bool portableBinary() {
  const char* set = std::getenv("NATJOIN_PORTABLE_BINARY");
  return set != nullptr && *set != '\0';
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // An empty file inserts nothing and sets failbit on s, but str() still gives the empty string.
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushing here brings out write errors that the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

RunResult runNatjoin(const std::vector<std::string>& args, const fs::path& cwd, const std::string& stdinPath,
                     std::optional<RunAs> user, void (*inChild)()) {
  // The child leaves by execv or _exit, so this object's destructor runs in the parent alone,
  // after both files are read.
  ScratchDir capture;
  const fs::path outPath = capture / "stdout";
  const fs::path errPath = capture / "stderr";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Says on the captured standard error why the child could not run.
    auto fail = [](const char* what) {
      const std::string text = std::string("run_binary: cannot ") + what + ": " + std::strerror(errno) + "\n";
      [[maybe_unused]] const ssize_t written = ::write(2, text.data(), text.size());
      ::_exit(127);
    };
    // Opened before chdir, so a relative stdinPath counts from the caller's directory, not from
    // cwd.
    const int in = ::open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The groups go first: once setuid has given up root, the process may no longer change them.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) {
      fail("switch user");
    }
    if (::chdir(cwd.c_str()) != 0) fail("enter the directory");
    if (inChild != nullptr) inChild();
    std::vector<char*> argv;
    std::string binary = natjoinBinary();
    argv.push_back(binary.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    fail("run natjoin");
  }
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
  }
  RunResult r;
  // A run killed by SIGKILL, signal 9, gives 137.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "natjoin-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Emptying a directory takes write and search permission on it, which a test may have removed.
  // Errors are ignored, since a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// "one table, CR LF" gives "one_table_CR_LF": the comma adds an underscore, and the space after it
// finds one already there. Without letters or digits the name is empty.
std::string caseName(std::string_view what) {
  std::string name;
  for (const char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (name.ends_with('_')) name.pop_back();
  return name;
}

std::string withoutBudgetWarning(const std::string& err) {
  // The warning and its one note.
  if (!err.starts_with("natjoin: warning: a memory budget of ")) return err;
  // The first line end closes the warning, the next one its note; with fewer than two, nothing is
  // left to return.
  const std::size_t second = err.find('\n');
  const std::size_t end = second == std::string::npos ? second : err.find('\n', second + 1);
  return end == std::string::npos ? std::string() : err.substr(end + 1);
}

}  // namespace natjoin::testing
