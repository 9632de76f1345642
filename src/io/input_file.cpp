#include "input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diagnostics.hpp"
#include "error.hpp"
#include "large_allocator.hpp"

namespace natjoin {

InputText::Bytes InputText::allocateBytes(std::size_t capacity) {
  return Bytes(LargeAllocator<char>().allocate(capacity), Release{capacity});
}

void InputText::Release::operator()(char* bytes) const { LargeAllocator<char>().deallocate(bytes, capacity); }

InputText::InputText(std::string displayName, std::string_view text)
    : displayName_(std::move(displayName)), data_(allocateBytes(text.size() + 1)), size_(text.size()) {
  std::copy(text.begin(), text.end(), data_.get());
}

InputText::InputText(std::string displayName, Bytes data, std::size_t size)
    : displayName_(std::move(displayName)), data_(std::move(data)), size_(size) {}

namespace {

// Reads fd to its end. The buffer is left uninitialised until read() fills
// it: zeroing a large input first would cost as much as reading it.
InputText readAll(int fd, const std::string& name, std::size_t sizeHint) {
  std::size_t capacity = sizeHint > 0 ? sizeHint + 1 : std::size_t{1} << 16;
  InputText::Bytes data = InputText::allocateBytes(capacity);
  std::size_t used = 0;
  for (;;) {
    if (used == capacity) {
      InputText::Bytes bigger = InputText::allocateBytes(capacity * 2);
      std::copy(data.get(), data.get() + used, bigger.get());
      data = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t n = ::read(fd, data.get() + used, capacity - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(cannot("read", name));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  return InputText(name, std::move(data), used);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

InputText readInput(const std::string& path) {
  if (path == "-") return readAll(STDIN_FILENO, "<stdin>", 0);
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) throw Error(cannot("open", path));
  const FileDescriptor fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw Error(cannot("read", path));
  if (S_ISDIR(st.st_mode)) throw Error("cannot read " + shownPath(path) + ": it is a directory");
  return readAll(fd.get(), path, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
}

}  // namespace natjoin
