#pragma once

#include <string>

namespace natjoin {

// Names for the file that an output is written to beside OUT, in OUT's
// directory: `.natjoin-PID-XXXXXX`, where PID is the process that made it.
// Of a bounded length whatever OUT's name, so that a name the file system
// accepts as OUT works.
//
// A later run tells a leftover of a killed run from a file that a live run
// is about to rename by a lock, not by the process id: the owner holds an
// advisory lock on the file while it lives (lockBeside), and a file is a
// leftover only when its lock can be taken. A process id says nothing of a
// process in another PID namespace, nor of one on another machine over a
// shared directory, and a killed process that no one reaps (a container
// whose init does not) is still found by its id; but every lock goes with
// its process, and one held anywhere on the same kernel, or through a file
// system that shares locks, is seen.

// A template for mkstemp() in dir.
std::string besideTemplate(const std::string& dir);

// A name in dir that does not exist yet, most likely: the caller's link
// fails with EEXIST when it does, and it asks again.
std::string freshBesideName(const std::string& dir);

// Takes the lock on the file open at fd (for writing) that marks it as
// this process's until the descriptor is closed: a lock of the open file
// where the system has them, so that a second descriptor of it (dup) keeps
// the lock when the first is closed; else a POSIX record lock, which the
// first close of any descriptor of the file gives up. False when another
// process holds a lock on the file; true too where the file system takes
// no locks, whose files are then never judged leftovers.
bool lockBeside(int fd);

// Removes the files in dir that are named as this process names its own
// and whose lock no process holds: only SIGKILL, or a crash of the system,
// leaves one. Best effort; a file that cannot be opened or removed stays.
void removeLeftovers(const std::string& dir);

}  // namespace natjoin
