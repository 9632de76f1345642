#pragma once

#include <string>

namespace natjoin {

// The input, read once: its path as the user named it (for messages) and
// every byte of it. The copy in the output is taken from these same bytes.
struct InputText {
  std::string displayName;
  std::string bytes;
};

// Reads the whole file at path; "-" is standard input. Throws Error when the
// file cannot be opened or read (missing, a directory, no permission).
InputText readInput(const std::string& path);

}  // namespace natjoin
