#pragma once

#include <string>

namespace natjoin {

// Names for the file that an output is written to beside OUT, in OUT's
// directory: `.natjoin-PID-XXXXXX`, where PID is the process that made it,
// so that a later run can tell a leftover of a killed run from a file that
// a live run is about to rename. Of a bounded length whatever OUT's name,
// so that a name the file system accepts as OUT works.

// A template for mkstemp() in dir.
std::string besideTemplate(const std::string& dir);

// A name in dir that does not exist yet, most likely: the caller's link
// fails with EEXIST when it does, and it asks again.
std::string freshBesideName(const std::string& dir);

// Removes the files in dir that are named as this process names its own,
// of a process that no longer exists: only SIGKILL, or a crash of the
// system, leaves one. Best effort; a file that cannot be removed stays.
void removeLeftovers(const std::string& dir);

}  // namespace natjoin
