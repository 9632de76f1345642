#include "output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "diagnostics.hpp"
#include "error.hpp"
#include "input_file.hpp"

// The output is written to an unnamed file (O_TMPFILE) where the system has
// them, and named through /proc/self/fd when complete; elsewhere, and in the
// portable build, to a hidden temporary file.
#if defined(O_TMPFILE) && !defined(NATJOIN_PORTABLE)
#define NATJOIN_UNNAMED_OUTPUT 1
#endif

namespace natjoin {

namespace {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the path they finally name (which need not
// exist yet). Gives up after as many links as the system allows.
std::string resolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<std::size_t>(n));
    current = target.starts_with('/') ? target : directoryOf(current) + "/" + target;
  }
  errno = ELOOP;
  throw Error(cannot("write", path));
}

mode_t defaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The descriptor that a path such as /dev/stdout or /proc/self/fd/3 names,
// if it names one. Such a path is written through the descriptor, as "-"
// is: replacing the file behind it would drop what the caller's shell
// appended before, and what it appends after.
std::optional<int> namedDescriptor(const std::string& path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(path).substr(prefix.size());
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int fd = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return std::nullopt;
}

// ---- Names of the files written beside OUT.

// `.natjoin-PID-`: the process that made the file, so that a later run can
// tell a leftover from a file that a live run is about to rename. Of a
// bounded length whatever OUT's name: a name the file system accepts as OUT
// must work.
std::string tempPrefix() { return ".natjoin-" + std::to_string(::getpid()) + "-"; }

constexpr std::size_t kTempSuffix = 6;

#ifdef NATJOIN_UNNAMED_OUTPUT
// A name for a file in dir that does not exist yet.
std::string freshName(const std::string& dir) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::minstd_rand random{std::random_device{}()};
  std::string name = dir + "/" + tempPrefix() + std::string(kTempSuffix, 'X');
  for (std::size_t i = name.size() - kTempSuffix; i < name.size(); ++i)
    name[i] = kLetters[random() % (sizeof kLetters - 1)];
  return name;
}
#endif

// The process id in a leftover's name, `.natjoin-PID-XXXXXX`, or 0.
pid_t ownerOf(std::string_view name) {
  constexpr std::string_view kStart = ".natjoin-";
  if (!name.starts_with(kStart)) return 0;
  name.remove_prefix(kStart.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != kTempSuffix) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Removes the files that runs killed with SIGKILL left in dir: those named
// as this process names its own, of a process that no longer exists.
// Best effort; a file that cannot be removed stays.
void removeLeftovers(const std::string& dir) {
  DIR* const entries = ::opendir(dir.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t owner = ownerOf(entry->d_name);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(entries), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(::dirfd(entries), entry->d_name, 0);
  }
  ::closedir(entries);
}

// ---- The named temporary file and the signals that would leave it behind.

// Every signal whose default action ends the process.
std::vector<int> fatalSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

char pendingTemp[PATH_MAX + 1];
std::vector<int> handled;  // the signals whose handler removes pendingTemp

extern "C" void removeTempAndDie(int sig) {
  if (pendingTemp[0] != '\0') ::unlink(pendingTemp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Blocks every fatal signal for its lifetime: a temporary file is created
// and its handler armed in one step, with no instant between.
class FatalSignalsBlocked {
 public:
  FatalSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : fatalSignals()) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~FatalSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  FatalSignalsBlocked(const FatalSignalsBlocked&) = delete;
  FatalSignalsBlocked& operator=(const FatalSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Arms the handlers for temp; call with the fatal signals blocked. A signal
// ignored when the run started (nohup, trap '' INT) stays ignored.
void watchTemp(const std::string& temp) {
  if (temp.size() > PATH_MAX) return;
  std::memcpy(pendingTemp, temp.c_str(), temp.size() + 1);
  struct sigaction sa {};
  sa.sa_handler = removeTempAndDie;
  sigemptyset(&sa.sa_mask);
  handled.clear();
  for (const int sig : fatalSignals()) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    if (::sigaction(sig, &sa, nullptr) == 0) handled.push_back(sig);
  }
}

void unwatchTemp() {
  for (const int sig : handled) ::signal(sig, SIG_DFL);
  handled.clear();
  pendingTemp[0] = '\0';
}

#ifdef NATJOIN_UNNAMED_OUTPUT
// Links the unnamed file open at fd to path, which must not exist.
bool linkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
#ifdef AT_EMPTY_PATH
  const int saved = errno;
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  errno = saved;
#endif
  return false;
}
#endif

}  // namespace

bool OutputFile::heldBackAt(const std::string& path) {
  if (path.empty() || path == "-" || namedDescriptor(path)) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
}

OutputFile::OutputFile(const std::string& path, std::optional<FileId> input)
    : displayName_(path == "-" ? "<stdout>" : path), input_(input) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    return;
  }
  if (const auto fd = namedDescriptor(path)) {
    if (::fcntl(*fd, F_GETFD) < 0) throw Error(cannot("write", path));
    fd_ = *fd;
    ownsFd_ = false;
    return;
  }
  if (path.empty()) {
    errno = ENOENT;
    throw Error(cannot("write", path));
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw Error(cannot("write", path));
  if (exists && S_ISDIR(st.st_mode)) throw Error("cannot write " + shownPath(path) + ": it is a directory");
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO or a device: nothing can be held back, so it is written directly.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error(cannot("open", path));
    direct_ = true;
    return;
  }
  if (exists && ::access(path.c_str(), W_OK) != 0) throw Error(cannot("write", path));
  // The file to replace, or to create when the path (or the link it is)
  // leads to no file yet.
  target_ = resolveLinks(path);
  replaces_ = exists;
  try {
    openBeside(path);
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
      // Best effort: only a privileged process may give a file away, but
      // an owner may still keep the group.
      if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Neither: the new file keeps this process's owner and group.
      }
    }
    // After fchown, which may clear the set-user-ID and set-group-ID bits.
    if (::fchmod(fd_, exists ? (st.st_mode & 07777) : defaultMode()) != 0) {
      throw Error(cannot("create output file", path));
    }
  } catch (...) {
    discard();
    throw;
  }
}

void OutputFile::openBeside(const std::string& path) {
  const std::string dir = directoryOf(target_);
#ifdef NATJOIN_UNNAMED_OUTPUT
  // An unnamed file in OUT's directory: until commit() names it, no signal,
  // not even SIGKILL, and no power cut can leave it behind. It is used only
  // where it can be named afterwards.
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    struct stat self {};
    if (::stat(("/proc/self/fd/" + std::to_string(fd_)).c_str(), &self) == 0 || ::geteuid() == 0) return;
    ::close(fd_);
    fd_ = -1;
  }
#endif
  const FatalSignalsBlocked blocked;
  std::string temp = dir + "/" + tempPrefix() + std::string(kTempSuffix, 'X');
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) throw unwritableDirectory(path);
  temp_ = temp;
  watchTemp(temp_);
}

Error OutputFile::unwritableDirectory(const std::string& path) const {
  const int error = errno;
  Error failure(cannot("create output file", path));
  if (!replaces_ || (error != EACCES && error != EPERM)) return failure;
  const std::string out = shownPath(path);
  const std::string why = "natjoin replaces OUT through a new file in its directory, which it may not write to";
  // `natjoin IN - > OUT` writes OUT in place; but when OUT is IN, the shell
  // empties it before natjoin reads a byte.
  struct stat st {};
  if (input_ && ::stat(target_.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == *input_) {
    return Error(failure.what(), {why + "; " + out + " is the input, so the output must go to another file, "
                                        "in a directory that can be written"});
  }
  return Error(failure.what(), {why + "; to write " + out + " in place, run: natjoin IN - > " + out});
}

void OutputFile::discard() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
    unwatchTemp();
  }
}

OutputFile::~OutputFile() {
  stopCopy_ = true;
  if (copier_.joinable()) copier_.join();
  discard();
}

void OutputFile::write(std::string_view bytes) { writeAt(bytes, nullptr); }

void OutputFile::writeAt(std::string_view bytes, off_t* at) {
  while (!bytes.empty()) {
    const ssize_t n = at == nullptr ? ::write(fd_, bytes.data(), bytes.size())
                                    : ::pwrite(fd_, bytes.data(), bytes.size(), *at);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && (direct_ || !ownsFd_)) throw OutputClosed();
      throw Error(shownPath(displayName_) + ": " + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (at != nullptr) *at += n;
  }
}

void OutputFile::commit() {
  finishCopy();
  if (!ownsFd_) return;
  if (target_.empty()) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw Error(shownPath(displayName_) + ": " + std::strerror(errno));
    return;
  }
#ifdef NATJOIN_UNNAMED_OUTPUT
  if (temp_.empty()) {
    // The unnamed file: straight to OUT's name when there is no file to
    // replace; otherwise through a fresh name, renamed over OUT.
    if (!replaces_ && linkUnnamed(fd_, target_)) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(target_.c_str());
        errno = error;
        throw Error(shownPath(displayName_) + ": " + std::strerror(errno));
      }
      removeLeftovers(directoryOf(target_));
      return;
    }
    const FatalSignalsBlocked blocked;
    for (int attempt = 0;; ++attempt) {
      std::string name = freshName(directoryOf(target_));
      if (linkUnnamed(fd_, name)) {
        temp_ = std::move(name);
        watchTemp(temp_);
        break;
      }
      if (errno != EEXIST || attempt == 100) throw Error(cannot("replace", displayName_));
    }
  }
#endif
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Error(shownPath(displayName_) + ": " + std::strerror(errno));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw Error(cannot("replace", displayName_));
  temp_.clear();
  unwatchTemp();
  removeLeftovers(directoryOf(target_));
}

void OutputFile::copyFrom(const ByteSource& input) { copyInput(input, nullptr); }

void OutputFile::copyFromApart(const ByteSource& input) {
  const auto size = static_cast<off_t>(input.size());
  if (::lseek(fd_, size, SEEK_SET) != size) throw Error(shownPath(displayName_) + ": " + std::strerror(errno));
  copier_ = std::thread([this, &input] {
    try {
      off_t at = 0;
      copyInput(input, &at);
    } catch (...) {
      copyFailure_ = std::current_exception();
    }
  });
}

void OutputFile::finishCopy() {
  if (copier_.joinable()) copier_.join();
  if (copyFailure_) std::rethrow_exception(std::exchange(copyFailure_, nullptr));
}

void OutputFile::copyInput(const ByteSource& input, off_t* at) {
  if (const auto text = input.held()) {
    writeAt(*text, at);
    return;
  }
  std::uint64_t copied = 0;
#if defined(__linux__) && !defined(NATJOIN_PORTABLE)
  if (const auto* file = dynamic_cast<const InputFile*>(&input)) {
    off_t from = static_cast<off_t>(file->start());
    // In pieces, so that a copy on its own thread stops soon when asked.
    while (copied < file->size() && !stopCopy_) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(file->size() - copied, 64U << 20));
      const ssize_t n = ::copy_file_range(file->descriptor(), &from, fd_, at, chunk, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Not between these two files (another file system, a pipe, an
        // appending descriptor, an old kernel): the bytes go through here.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
            errno == ETXTBSY) {
          break;
        }
        throw Error(shownPath(displayName_) + ": " + std::strerror(errno));
      }
      if (n == 0) throw changedWhileRead(file->displayName());
      copied += static_cast<std::uint64_t>(n);
    }
  }
#endif
  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer;
  while (copied < input.size() && !stopCopy_) {
    if (!buffer) buffer.reset(new char[kBuffer]);
    const std::size_t n = input.readAt(copied, std::span(buffer.get(), kBuffer));
    writeAt(std::string_view(buffer.get(), n), at);
    copied += n;
  }
}

BufferedOutput::BufferedOutput(OutputFile& file, std::size_t capacity)
    : file_(file), buffer_(new char[capacity]), capacity_(capacity) {}

void BufferedOutput::appendSlow(std::string_view bytes) {
  flush();
  if (bytes.size() >= capacity_ / 4) {
    file_.write(bytes);
    return;
  }
  std::copy(bytes.begin(), bytes.end(), buffer_.get());
  used_ = bytes.size();
}

void BufferedOutput::flush() {
  file_.write(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

}  // namespace natjoin
