#pragma once

#include <sys/stat.h>

#include <string>

namespace natjoin {

// How an output is written, by what its path leads to.
enum class OutputKind {
  // "-", or a path that names an open descriptor (/dev/stdout, /dev/fd/N,
  // /proc/self/fd/N): written through the descriptor, so that appending
  // to it keeps what was there and what comes after.
  Descriptor,
  // A FIFO or a device: opened by name and written directly; nothing can
  // be held back.
  Direct,
  // A regular file, or no file yet: written to a new file beside it, which
  // is put in place once complete.
  Beside,
};

struct OutputPath {
  OutputKind kind = OutputKind::Beside;
  int descriptor = -1;  // Descriptor: the descriptor written through
  // Beside: the file that is replaced or created, symbolic links followed
  // (the link stays; its target is replaced), and whether it exists.
  std::string file;
  bool exists = false;
  struct stat existing {};  // Beside, when it exists
};

// Looks at path once and opens nothing. Throws Error for a path that
// cannot be an output: empty, a directory, a closed descriptor, or one
// that cannot be looked at for any reason but that nothing is there yet.
OutputPath classifyOutput(const std::string& path);

// The directory a path's file is in.
std::string directoryOf(const std::string& path);

}  // namespace natjoin
