#pragma once

#include <signal.h>

#include <string>

namespace natjoin {

// The signals whose default action ends the process, and the one named
// file that their handler removes before the process dies.
//
// One such file per process at a time: a signal handler may touch nothing
// but a static slot, so there is only one. OutputFile is the only user, and
// a run writes one output.

// Blocks every fatal signal for its lifetime, so that a file can be made
// and its handler armed with no instant between.
class FatalSignalsBlocked {
 public:
  FatalSignalsBlocked();
  ~FatalSignalsBlocked();
  FatalSignalsBlocked(const FatalSignalsBlocked&) = delete;
  FatalSignalsBlocked& operator=(const FatalSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Arms a handler that removes path and then dies of the signal, for every
// fatal signal but those ignored when the run started (nohup, trap '' INT),
// which stay ignored. Call with the fatal signals blocked.
void removeOnFatalSignal(const std::string& path);

// Puts the default actions back and forgets the file.
void keepOnFatalSignal();

}  // namespace natjoin
