#include "io/input_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "io/fatal_signals.hpp"
#include "io/unnamed_file.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

namespace {

// Whether a regular file's size is the count of the bytes it holds. The
// files of proc, sysfs and their kin are made up as they are read, and
// report a size of 0 or of a page whatever they hold.
bool sizeTellsContents(int fd) {
#ifdef __linux__
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return true;
  switch (fs.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return false;
    default:
      return true;
  }
#else
  (void)fd;
  return true;
#endif
}

void writeAll(int fd, const char* bytes, std::size_t size, const std::string& name) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(cannot("write the copy of " + name + " in", spoolDirectory()));
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

InputFile::InputFile(const std::string& path, Progress* progress)
    : displayName_(path == "-" ? "<stdin>" : path) {
  if (path == "-") {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error(cannot("open", path));
    ownsFd_ = true;
  }
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error(cannot("read", displayName_));
    if (S_ISDIR(st.st_mode)) throw Error("cannot read " + shownPath(displayName_) + ": it is a directory");
    if (S_ISREG(st.st_mode) && st.st_size > 0 && sizeTellsContents(fd_)) {
      // Standard input may be a file that was read from already: the input
      // is what is left of it from where it stands, nothing when that is
      // past its end.
      const off_t at = path == "-" ? ::lseek(fd_, 0, SEEK_CUR) : 0;
      start_ = at > 0 ? std::min(static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(st.st_size)) : 0;
      size_ = static_cast<std::uint64_t>(st.st_size) - start_;
      opened_ = st;
      // The scan and the first table's rows read it from start to end: a
      // cold file is read ahead of them in larger steps.
#ifdef POSIX_FADV_SEQUENTIAL
      ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
      return;
    }
    spool(fd_, progress);
  } catch (...) {
    // No destructor runs for an object that was never made.
    if (ownsFd_) ::close(fd_);
    throw;
  }
}

InputFile::~InputFile() {
  if (ownsFd_) ::close(fd_);
}

InputFile::InputFile(std::string displayName, const std::function<void(const Append&)>& produce)
    : displayName_(std::move(displayName)) {
  openSpool();
  try {
    produce([this](std::string_view bytes) {
      writeAll(fd_, bytes.data(), bytes.size(), displayName_);
      size_ += bytes.size();
    });
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

void InputFile::openSpool() {
  const int to = unnamedFile(spoolDirectory(), "natjoin-input-XXXXXX");
  if (to < 0) {
    throw Error(cannot("create a file to hold " + displayName_ + " in", spoolDirectory()) +
                " (set TMPDIR to a writable directory)");
  }
  fd_ = to;
  ownsFd_ = true;
  spooled_ = true;
}

void InputFile::spool(int from, Progress* progress) {
  // Where the spool cannot be made, fd_ is still the file that was opened,
  // and the constructor closes it.
  const bool ownsFrom = ownsFd_;
  openSpool();
  const int to = fd_;
  // The file that was opened is read to its end and closed on every path.
  struct Closer {
    int fd;
    bool owns;
    ~Closer() {
      if (owns) ::close(fd);
    }
  } const closer{from, ownsFrom};
  constexpr std::size_t kBuffer = memory_plan::kChunk;
  const std::unique_ptr<char[]> buffer(new char[kBuffer]);
  const std::string reading =
      "reading " + (displayName_ == "<stdin>" ? std::string("standard input") : quoted(displayName_)) + ", ";
  for (;;) {
    if (progress != nullptr) progress->setPhase(reading + grouped(size_) + " bytes so far");
    const ssize_t n = ::read(from, buffer.get(), kBuffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(cannot("read", displayName_));
    }
    if (n == 0) break;
    writeAll(to, buffer.get(), static_cast<std::size_t>(n), displayName_);
    size_ += static_cast<std::uint64_t>(n);
  }
  if (progress != nullptr) progress->setPhase("");
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<char> into) const {
  if (offset >= size_) return 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
  std::size_t got = 0;
  while (got < wanted) {
    const ssize_t n =
        ::pread(fd_, into.data() + got, wanted - got, static_cast<off_t>(start_ + offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(cannot("read", displayName_));
    }
    if (n == 0) throw changedWhileRead(displayName_);
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::shared_ptr<const char> InputFile::mapped(std::uint64_t offset, std::size_t size) const {
  if (size == 0 || offset > size_ || size > size_ - offset) return nullptr;
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t at = start_ + offset;
  const std::uint64_t from = at / page * page;
  const auto length = static_cast<std::size_t>(at - from) + size;
  void* const base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(from));
  if (base == MAP_FAILED) return nullptr;
  // A file cut short now would make the next touch of a page past its new
  // end a bus error: that ends the run as a short read would.
  const int slot =
      reportBusErrorsIn(base, length, std::string("natjoin: ") + changedWhileRead(displayName_).what());
  if (slot < 0) {
    ::munmap(base, length);
    return nullptr;
  }
  // From a disk, the pages are read ahead of the threads that go through
  // them.
  ::posix_madvise(base, length, POSIX_MADV_WILLNEED);
  return {static_cast<const char*>(base) + (at - from), [base, length, slot](const char*) {
            forgetBusErrorsIn(slot);
            ::munmap(base, length);
          }};
}

std::optional<FileId> InputFile::fileId() const {
  if (spooled_) return std::nullopt;
  return FileId{opened_.st_dev, opened_.st_ino};
}

void InputFile::checkUnchanged(int output) const {
  if (spooled_) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw Error(cannot("read", displayName_));
  struct stat out {};
  const bool writtenHere =
      output >= 0 && ::fstat(output, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
  const auto same = [](const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  // The run's own appends change every time stamp of a file it writes
  // into; there only a file cut short is another version.
  const bool changed = writtenHere ? st.st_size < opened_.st_size
                                   : st.st_size != opened_.st_size || !same(st.st_mtim, opened_.st_mtim) ||
                                         !same(st.st_ctim, opened_.st_ctim);
  if (changed) throw changedWhileRead(displayName_);
}

}  // namespace natjoin
