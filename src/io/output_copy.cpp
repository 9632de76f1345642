#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>

#include "io/output_file.hpp"
#include "memory/memory_plan.hpp"

// The copy of the input into the output, on a thread of its own where one
// can be had: straight from file to file where the system can, else
// through a buffer.

namespace natjoin {

void OutputFile::copyFrom(const ByteSource& input) { copyInput(input, nullptr); }

void OutputFile::copyFromApart(const ByteSource& input) {
  const auto size = static_cast<off_t>(input.size());
  if (::lseek(fd_, size, SEEK_SET) != size) throw writeFailed();
  auto copy = [this, &input] {
    off_t at = 0;
    copyInput(input, &at);
  };
  if (!copier_.start(copy)) {
    // No thread to spare: the copy is made now, and its failure still
    // waits for finishCopy().
    copier_.runHere(copy);
  }
}

void OutputFile::finishCopy() { copier_.join(); }

void OutputFile::copyInput(const ByteSource& input, off_t* at) {
  if (const auto text = input.held()) {
    writeAt(*text, at);
    return;
  }
  std::uint64_t copied = 0;
#if defined(__linux__) && !defined(NATJOIN_PORTABLE)
  if (const auto file = input.fileRange()) {
    auto from = static_cast<off_t>(file->start);
    // 64 MiB at a time, so that a copy on its own thread stops soon when
    // asked.
    while (copied < input.size() && !stopCopy_) {
      const std::size_t most =
          static_cast<std::size_t>(std::min<std::uint64_t>(input.size() - copied, 64U << 20));
      const ssize_t n = ::copy_file_range(file->descriptor, &from, fd_, at, most, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Not between these two files (another file system, a pipe, an
        // appending descriptor, an old kernel): the bytes go through here.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
            errno == ETXTBSY) {
          break;
        }
        throw writeFailed();
      }
      // The input ends early: the reads below say that it changed.
      if (n == 0) break;
      copied += static_cast<std::uint64_t>(n);
    }
  }
#endif
  constexpr std::size_t kBuffer = memory_plan::kChunk;
  std::unique_ptr<char[]> buffer;
  while (copied < input.size() && !stopCopy_) {
    if (!buffer) buffer.reset(new char[kBuffer]);
    const std::size_t n = input.readAt(copied, std::span(buffer.get(), kBuffer));
    writeAt(std::string_view(buffer.get(), n), at);
    copied += n;
  }
}

}  // namespace natjoin
