#include "io/unnamed_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace natjoin {

std::string spoolDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int unnamedFile(const std::string& dir, const char* pattern) {
#if defined(O_TMPFILE) && !defined(NATJOIN_PORTABLE)
  const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
    // The file system may not offer unnamed files; a named one follows.
#endif
  std::string path = dir + "/" + pattern;
  // No signal may end the run between the file's creation and the removal
  // of its name.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int fd = ::mkstemp(path.data());
  const int error = errno;
  if (fd >= 0) ::unlink(path.c_str());
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace natjoin
