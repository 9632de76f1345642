#pragma once

#include <string>

namespace natjoin {

// $TMPDIR, else /tmp: where natjoin keeps what it writes for itself.
std::string spoolDirectory();

// A new file in dir that no name leads to, open for reading and writing,
// or -1 with errno set. Where the file system offers no unnamed file, it
// is made by `pattern` (ending in XXXXXX) and its name removed at once,
// with every signal held off in between.
int unnamedFile(const std::string& dir, const char* pattern);

}  // namespace natjoin
