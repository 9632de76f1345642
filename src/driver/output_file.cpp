/*
 * Writes output so that a regular file is replaced only when its new content is complete. The
 * constructor sorts the path into standard output, an existing file that is not regular and is
 * written in place, or a regular or new file, whose bytes go to a temporary file beside it. Bytes
 * pass from BufferedOutput through write() until commit() closes the descriptor and renames the
 * temporary file over the target. If commit() does not get that far, the destructor removes the
 * temporary file.
 */
#include "driver/output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "driver/error.hpp"

namespace natjoin {

namespace {

// Reads errno, so call it before anything else can change that.
std::string describe(const std::string& what, const std::string& name) {
  return "cannot " + what + " " + name + ": " + std::strerror(errno);
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the path they finally name (which need not
// exist yet). Gives up after as many links as the system allows.
std::string resolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // lstat gives the length of the link's target, but some file systems report 0 there, hence
    // PATH_MAX. readlink adds no terminator, so the count it returns sets the final length.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory: out/latest pointing to run1.txt
    // becomes out/run1.txt.
    current = target.starts_with('/') ? target : directoryOf(current) + "/" + target;
  }
  errno = ELOOP;
  throw Error(describe("write", path));
}

mode_t defaultMode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The temporary file of the run, for the signal handler: a run stopped by
// SIGINT, SIGTERM or SIGHUP must not leave it behind either.
char pendingTemp[PATH_MAX + 1];

extern "C" void removeTempAndDie(int sig) {
  if (pendingTemp[0] != '\0') ::unlink(pendingTemp);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void watchTemp(const std::string& temp) {
  if (temp.size() > PATH_MAX) return;
  std::memcpy(pendingTemp, temp.c_str(), temp.size() + 1);
  struct sigaction sa {};
  sa.sa_handler = removeTempAndDie;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

void unwatchTemp() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
  pendingTemp[0] = '\0';
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : displayName_(path == "-" ? "<stdout>" : path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    return;
  }
  if (path.empty()) {
    errno = ENOENT;
    throw Error(describe("write", path));
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw Error(describe("write", path));
  if (exists && S_ISDIR(st.st_mode)) throw Error("cannot write " + path + ": it is a directory");
  if (exists && !S_ISREG(st.st_mode)) {
    // Opened by the name given: /dev/stdout may lead, through links, to
    // something like "pipe:[1234]" that is no path at all.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error(describe("open", path));
    return;
  }
  // rename() asks for rights on the directory, not on the file, so without this test a read-only
  // file would be replaced.
  if (exists && ::access(path.c_str(), W_OK) != 0) throw Error(describe("write", path));
  // The file to replace, or to create when the path (or the link it is)
  // leads to no file yet.
  const std::string resolved = resolveLinks(path);

  // Same directory as the target, since rename() cannot cross file systems.
  std::string temp = directoryOf(resolved) + "/." + baseOf(resolved) + ".natjoin-XXXXXX";
  fd_ = ::mkstemp(temp.data());
  if (fd_ < 0) throw Error(describe("create output file", path));
  temp_ = temp;
  target_ = resolved;
  watchTemp(temp_);
  // mkstemp creates the file with mode 0600 and fchmod ignores the umask, so the final mode is set
  // in full here.
  if (::fchmod(fd_, exists ? (st.st_mode & 07777) : defaultMode()) != 0) {
    const std::string message = describe("create output file", path);
    throw Error(message);
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    unwatchTemp();
  }
}

void OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && temp_.empty()) throw OutputClosed();
      throw Error(describe("write", displayName_));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::commit() {
  if (!ownsFd_) return;
  const int fd = fd_;
  // Cleared before close() so that the destructor cannot close the descriptor a second time, even
  // when close() fails.
  fd_ = -1;
  if (::close(fd) != 0) throw Error(describe("write", displayName_));
  if (temp_.empty()) return;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw Error(describe("replace", displayName_));
  temp_.clear();
  unwatchTemp();
}

BufferedOutput::BufferedOutput(OutputFile& file, std::size_t capacity)
    : file_(file), buffer_(new char[capacity]), capacity_(capacity) {}

void BufferedOutput::appendSlow(std::string_view bytes) {
  // Flushing first keeps the bytes in order. A piece at least as large as the buffer then goes
  // straight to the file.
  flush();
  if (bytes.size() >= capacity_) {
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
