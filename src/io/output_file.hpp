#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.hpp"
#include "exec/threads.hpp"
#include "format/byte_source.hpp"
#include "io/input_file.hpp"
#include "io/output_path.hpp"

namespace natjoin {

// Where the output goes, with the guarantee that a failed run loses nothing.
//
// The path is looked at once (classifyOutput) and written by its kind:
// - Beside: a regular file, or a path that does not exist yet. The bytes
//   go to a new file in the same directory, which commit() puts in place
//   once everything is written and closed without error; until then the
//   path is neither created nor changed. That file is unnamed where the
//   system allows (O_TMPFILE), so that nothing is left behind whatever
//   ends the run; elsewhere it is a named temporary file, removed by the
//   destructor and by a handler for every signal that would end the run.
//   Whenever it has a name, the name is that of beside_names.hpp: from the
//   start where unnamed files are not available, and for the instant
//   between linking and renaming over an existing OUT where they are. A
//   symbolic link is followed: the file it points to is replaced, not the
//   link. A replaced file keeps its permission bits, and its owner and
//   group where this process may set them; a new one gets the usual 0666
//   less the umask.
// - Descriptor: "-" (standard output), or a path that names an open
//   descriptor; written through it, so that appending keeps what was there.
// - Direct: a FIFO or a device, opened by name and written directly; there
//   nothing can be held back.
class OutputFile {
 public:
  // `input`, the file the run reads, if it is one: when OUT is that very
  // file, no advice may send the output through the shell's `>`, which
  // would empty the input before it is read.
  explicit OutputFile(const std::string& path, std::optional<FileId> input = std::nullopt);
  // Whether an OutputFile for path would be held back (see heldBack()):
  // the path names a regular file or none yet. Opens nothing.
  static bool heldBackAt(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes all of bytes, retrying short writes. Throws Error on failure, or
  // OutputClosed when the reader of a pipe has gone.
  void write(std::string_view bytes);

  // Writes every byte of the input after what was written: in the kernel
  // (copy_file_range, which shares the blocks where the file system can)
  // when the input is a file and the output allows it, else a megabyte at
  // a time. Throws as write() does, and Error when the input has shrunk.
  void copyFrom(const ByteSource& input);

  // Starts writing every byte of the input at the start of the file, as
  // copyFrom() would, on a thread of its own, and moves on past them: what
  // is written next lands after the input's bytes, so that the rest of the
  // output need not wait for the copy. Requires heldBack() and nothing
  // written yet.
  void copyFromApart(const ByteSource& input);
  // Waits for that copy, and throws its error. Idempotent; commit() calls it.
  void finishCopy();

  // Closes the file and puts it in place. Throws Error on failure, after
  // which the path is as it was.
  void commit();

  // Whether what is written stays unseen until commit() puts it in place,
  // and so a failed run shows none of it.
  bool heldBack() const { return kind_ == OutputKind::Beside; }

  // The descriptor written to: the new file until commit(), or the one the
  // output is written through.
  int descriptor() const { return fd_; }

 private:
  void openBeside(const std::string& path);
  void giveAttributesOf(const OutputPath& where);
  Error unwritableDirectory(const std::string& path) const;
  // The error of a failed write, close or seek, from errno.
  Error writeFailed() const;
  // Names the unnamed file at target_ when nothing is there to replace;
  // false when it must be renamed over it instead.
  bool linkInPlace();
  // Closes the file and removes the temporary one; the path stays as it was.
  void discard();
  // Writes the input's bytes at *at, moving it on, or after what was
  // written when at is null.
  void copyInput(const ByteSource& input, off_t* at);
  void writeAt(std::string_view bytes, off_t* at);

  std::string displayName_;
  std::optional<FileId> input_;
  OutputKind kind_ = OutputKind::Beside;
  std::string target_;     // Beside: the path that commit() replaces or creates
  bool replaces_ = false;  // Beside: target_ existed when the run began
  std::string temp_;       // the named file beside target_; empty while unnamed, and once renamed or removed
  int fd_ = -1;
  // The copy that copyFromApart() started, which keeps its failure for
  // finishCopy(), and its stop.
  BackgroundThread copier_;
  std::atomic<bool> stopCopy_{false};
};

}  // namespace natjoin
