#include "io/beside_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

namespace natjoin {

namespace {

constexpr std::string_view kStart = ".natjoin-";
constexpr std::size_t kSuffix = 6;

std::string prefix(const std::string& dir) {
  return dir + "/" + std::string(kStart) + std::to_string(::getpid()) + "-";
}

// Takes a lock of type (F_RDLCK or F_WRLCK) on the whole file open at fd,
// without waiting; sets errno as fcntl does when it cannot.
bool takeLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
#if defined(F_OFD_SETLK) && !defined(NATJOIN_PORTABLE)
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  // A kernel without locks of the open file: a record lock, as below.
  if (errno != EINVAL) return false;
#endif
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Whether the file named `name` in the directory open at dir is a leftover
// (no process holds its lock), and, if so, removes it. The lock is taken
// on a descriptor opened for reading where the file's mode allows, else
// for writing; a file that neither opens is kept.
void removeIfUnlocked(int dir, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  short type = F_RDLCK;
  int fd = ::openat(dir, name, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) {
    type = F_WRLCK;
    fd = ::openat(dir, name, O_WRONLY | kFlags);
  }
  if (fd < 0) return;
  struct stat opened {};
  struct stat named {};
  // Removed only while locked, and only if the name still leads to the
  // file locked.
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && takeLock(fd, type) &&
      ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    ::unlinkat(dir, name, 0);
  }
  ::close(fd);
}

// The process id in a name of the form `.natjoin-PID-XXXXXX`, or 0.
pid_t ownerOf(std::string_view name) {
  if (!name.starts_with(kStart)) return 0;
  name.remove_prefix(kStart.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != kSuffix) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

std::string besideTemplate(const std::string& dir) { return prefix(dir) + std::string(kSuffix, 'X'); }

std::string freshBesideName(const std::string& dir) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::minstd_rand random{std::random_device{}()};
  std::string name = prefix(dir);
  for (std::size_t i = 0; i < kSuffix; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

bool lockBeside(int fd) { return takeLock(fd, F_WRLCK) || (errno != EAGAIN && errno != EACCES); }

void removeLeftovers(const std::string& dir) {
  DIR* const entries = ::opendir(dir.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t owner = ownerOf(entry->d_name);
    // This process's own file is in place already, or about to be; and a
    // record lock would not keep this process from its own file.
    if (owner <= 0 || owner == ::getpid()) continue;
    removeIfUnlocked(::dirfd(entries), entry->d_name);
  }
  ::closedir(entries);
}

}  // namespace natjoin
