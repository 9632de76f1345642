#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exec/progress.hpp"
#include "format/byte_source.hpp"

namespace natjoin {

// Which file a descriptor or path leads to.
struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

// The input, opened once and read where its bytes are needed, never held
// whole. A regular file is read in place. Anything else (a pipe, a
// terminal, a socket, or a file whose size says nothing of what it holds,
// as files of /proc and /sys report 0 or a page) is first spooled to a
// temporary file in $TMPDIR, since its bytes cannot be read a second time. That file is unnamed where the
// system allows; elsewhere its name is removed as soon as it is open, with
// every signal blocked in between, so that nothing is left behind on any
// exit.
class InputFile final : public ByteSource {
 public:
  // "-" is standard input. Throws Error when the input cannot be opened or
  // read (missing, a directory, no permission), or cannot be spooled.
  // While an input is spooled, progress (when given) names that phase and
  // the bytes read so far.
  explicit InputFile(const std::string& path, Progress* progress = nullptr);
  // An input made by natjoin itself: `produce` is given a function that
  // appends bytes to it, and what it appended is the input, held in an
  // unnamed file in $TMPDIR as a spooled input is. What `produce` throws,
  // and an error of the file's own, end the making.
  using Append = std::function<void(std::string_view)>;
  InputFile(std::string displayName, const std::function<void(const Append&)>& produce);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  // The name for messages: the path, or "<stdin>".
  const std::string& displayName() const { return displayName_; }

  std::uint64_t size() const override { return size_; }
  // Throws Error when the input is shorter than when it was opened.
  std::size_t readAt(std::uint64_t offset, std::span<char> into) const override;

  std::optional<FileRange> fileRange() const override { return FileRange{fd_, start_}; }

  std::shared_ptr<const char> mapped(std::uint64_t offset, std::size_t size) const override;

  // The file read in place, or nothing when the input was spooled.
  std::optional<FileId> fileId() const;

  // Throws Error when the file is no longer as it was opened (another size,
  // modification time or change time): whatever was read of it may be a mix
  // of two versions. The change time is what catches a file rewritten in
  // place whose modification time was set back, since no one can set it. Called before the output is put in
  // place. When `output` (an open descriptor, or -1) is the input file itself, as with `natjoin in.txt - >>
  // in.txt`, the run's own writes went past the bytes it reads, and only a file cut short is an error.
  void checkUnchanged(int output = -1) const;

 private:
  void spool(int from, Progress* progress);
  // Opens the unnamed file that a spooled input is held in.
  void openSpool();

  std::string displayName_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool spooled_ = false;
  std::uint64_t start_ = 0;
  std::uint64_t size_ = 0;
  // The file's state when it was opened, as checkUnchanged() compares it.
  struct stat opened_ {};
};

}  // namespace natjoin
