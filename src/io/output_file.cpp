#include "io/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "io/beside_names.hpp"
#include "io/fatal_signals.hpp"

// The output is written to an unnamed file (O_TMPFILE) where the system has
// them, and named through /proc/self/fd when complete; elsewhere, and in the
// portable build, to a hidden temporary file.
#if defined(O_TMPFILE) && !defined(NATJOIN_PORTABLE)
#define NATJOIN_UNNAMED_OUTPUT 1
#endif

namespace natjoin {

namespace {

mode_t defaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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
  try {
    return classifyOutput(path).kind == OutputKind::Beside;
  } catch (const Error&) {
    return false;
  }
}

OutputFile::OutputFile(const std::string& path, std::optional<FileId> input)
    : displayName_(path == "-" ? "<stdout>" : path), input_(input) {
  const OutputPath where = classifyOutput(path);
  kind_ = where.kind;
  switch (kind_) {
    case OutputKind::Descriptor:
      fd_ = where.descriptor;
      return;
    case OutputKind::Direct:
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw Error(cannot("open", path));
      return;
    case OutputKind::Beside:
      break;
  }
  if (where.exists && ::access(path.c_str(), W_OK) != 0) throw Error(cannot("write", path));
  target_ = where.file;
  replaces_ = where.exists;
  try {
    openBeside(path);
    giveAttributesOf(where);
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
    if (::stat(("/proc/self/fd/" + std::to_string(fd_)).c_str(), &self) == 0 || ::geteuid() == 0) {
      // Locked before it has a name, so that no other run ever takes the
      // named file for a leftover.
      lockBeside(fd_);
      return;
    }
    ::close(fd_);
    fd_ = -1;
  }
#endif
  const FatalSignalsBlocked blocked;
  for (int attempt = 0;; ++attempt) {
    std::string temp = besideTemplate(dir);
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) throw unwritableDirectory(path);
    temp_ = temp;
    removeOnFatalSignal(temp_);
    // Named before it could be locked: another run that took it for a
    // leftover in that instant, and removed it or holds its lock, makes
    // this run take a fresh one.
    struct stat opened {};
    struct stat named {};
    if (lockBeside(fd_) && ::fstat(fd_, &opened) == 0 && ::stat(temp_.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      return;
    }
    discard();
    if (attempt == 100) throw Error(cannot("create output file", path));
  }
}

// The mode of the file replaced, or the default one of a new file; its
// owner and group too where this process may give them.
void OutputFile::giveAttributesOf(const OutputPath& where) {
  const struct stat& st = where.existing;
  if (where.exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Best effort: only a privileged process may give a file away, but an
    // owner may still keep the group.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Neither: the new file keeps this process's owner and group.
    }
  }
  // After fchown, which may clear the set-user-ID and set-group-ID bits.
  if (::fchmod(fd_, where.exists ? (st.st_mode & 07777) : defaultMode()) != 0) {
    throw Error(cannot("create output file", displayName_));
  }
}

Error OutputFile::unwritableDirectory(const std::string& path) const {
  const int error = errno;
  Error failure(cannot("create output file", path));
  if (!replaces_ || (error != EACCES && error != EPERM)) return failure;
  const std::string out = shownPath(path);
  const std::string why =
      "natjoin replaces OUT through a new file in its directory, which it may not write to";
  // `natjoin IN - > OUT` writes OUT in place; but when OUT is IN, the shell
  // empties it before natjoin reads a byte.
  struct stat st {};
  if (input_ && ::stat(target_.c_str(), &st) == 0 && FileId{st.st_dev, st.st_ino} == *input_) {
    return Error(failure.what(), {why + "; " + out +
                                  " is the input, so the output must go to another file, "
                                  "in a directory that can be written"});
  }
  return Error(failure.what(), {why + "; to write " + out + " in place, run: natjoin IN - > " + out});
}

Error OutputFile::writeFailed() const { return Error(shownPath(displayName_) + ": " + std::strerror(errno)); }

void OutputFile::discard() {
  if (fd_ >= 0 && kind_ != OutputKind::Descriptor) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
    keepOnFatalSignal();
  }
}

OutputFile::~OutputFile() {
  stopCopy_ = true;
  // The copy writes to fd_ until it ends; its failure goes with the file.
  copier_.wait();
  discard();
}

void OutputFile::write(std::string_view bytes) { writeAt(bytes, nullptr); }

void OutputFile::writeAt(std::string_view bytes, off_t* at) {
  while (!bytes.empty()) {
    const ssize_t n = at == nullptr ? ::write(fd_, bytes.data(), bytes.size())
                                    : ::pwrite(fd_, bytes.data(), bytes.size(), *at);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && kind_ != OutputKind::Beside) throw OutputClosed();
      throw writeFailed();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (at != nullptr) *at += n;
  }
}

void OutputFile::commit() {
  finishCopy();
  switch (kind_) {
    case OutputKind::Descriptor:
      return;
    case OutputKind::Direct:
      if (::close(std::exchange(fd_, -1)) != 0) throw writeFailed();
      return;
    case OutputKind::Beside:
      break;
  }
  if (!linkInPlace()) {
    // The named file keeps its lock until it is in place: until then,
    // another run would take it for a leftover.
#if defined(NATJOIN_PORTABLE)
    // A record lock goes with the first close of the file: the bytes are
    // synced to find a failed write, instead of checked by the close, and
    // the file is closed once in place.
    if (::fsync(fd_) != 0) throw writeFailed();
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw Error(cannot("replace", displayName_));
    ::close(std::exchange(fd_, -1));
#else
    // The lock of the open file stays while a second descriptor of it is
    // open.
    const struct Keeper {
      int fd;
      ~Keeper() {
        if (fd >= 0) ::close(fd);
      }
    } keeper{::dup(fd_)};
    if (::close(std::exchange(fd_, -1)) != 0) throw writeFailed();
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw Error(cannot("replace", displayName_));
#endif
    temp_.clear();
    keepOnFatalSignal();
  }
  removeLeftovers(directoryOf(target_));
}

bool OutputFile::linkInPlace() {
#ifdef NATJOIN_UNNAMED_OUTPUT
  if (!temp_.empty()) return false;
  // The unnamed file: straight to OUT's name when there is no file to
  // replace; otherwise through a fresh name, renamed over OUT.
  if (!replaces_ && linkUnnamed(fd_, target_)) {
    if (::close(std::exchange(fd_, -1)) != 0) {
      const int error = errno;
      ::unlink(target_.c_str());
      errno = error;
      throw writeFailed();
    }
    return true;
  }
  const FatalSignalsBlocked blocked;
  for (int attempt = 0;; ++attempt) {
    std::string name = freshBesideName(directoryOf(target_));
    if (linkUnnamed(fd_, name)) {
      temp_ = std::move(name);
      removeOnFatalSignal(temp_);
      return false;
    }
    if (errno != EEXIST || attempt == 100) throw Error(cannot("replace", displayName_));
  }
#else
  return false;
#endif
}

}  // namespace natjoin
