/*
 * Reads a whole file or standard input into memory with POSIX calls, closing the descriptor it
 * opened on success and failure alike and turning failures into Error.
 */
#include "driver/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/error.hpp"

namespace natjoin {

namespace {

std::string cannot(const std::string& what, const std::string& name) {
  return "cannot " + what + " " + name + ": " + std::strerror(errno);
}

void readAll(int fd, const std::string& name, std::string& bytes, std::size_t sizeHint) {
  // The spare byte leaves room for the read that returns 0 at the end, so a file of the hinted
  // size is read without doubling the buffer. A hint of 0 starts at 65536 bytes.
  bytes.resize(sizeHint > 0 ? sizeHint + 1 : 1 << 16);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      // A signal interrupted the read before it brought any bytes, so it is tried again.
      if (errno == EINTR) continue;
      throw Error(cannot("read", name));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
}

}  // namespace

InputText readInput(const std::string& path) {
  InputText input;
  input.displayName = path == "-" ? "<stdin>" : path;
  if (path == "-") {
    readAll(STDIN_FILENO, input.displayName, input.bytes, 0);
    return input;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(cannot("open", path));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close() may change errno, which cannot() reads for the message.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    throw Error(cannot("read", path));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw Error("cannot read " + path + ": it is a directory");
  }
  try {
    readAll(fd, path, input.bytes, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return input;
}

}  // namespace natjoin
