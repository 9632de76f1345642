#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

namespace natjoin {

// The signals whose default action ends the process, and what their
// handler tidies before the process dies of them: the one named file that
// it removes, and the line on the terminal that it erases.
//
// One file and one line per process at a time: a signal handler may touch
// nothing but static slots, so there is one of each. OutputFile is the only
// user of the file's slot (a run writes one output), ProgressLine of the
// line's. The handler is armed while either needs it, or a mapped range
// (reportBusErrorsIn). Arming and disarming are for the main thread; only
// the line's shown state may change on another.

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

// Forgets the file; puts the default actions back unless the line needs
// the handler.
void keepOnFatalSignal();

// Arms the handler (as removeOnFatalSignal does) to erase a line on
// standard error, which must be a terminal, while the line is shown.
void eraseLineOnFatalSignal();
// Brackets each write of the line, on any thread, so that the handler's
// erase and a write are never interleaved: the handler waits for a write
// begun to end before it erases, and a write that would begin once the
// handler has started is not made (lineWriteBegins() is then false). The
// thread that writes must block the fatal signals (FatalSignalsBlocked),
// or the handler could wait on the write that it interrupted.
bool lineWriteBegins();
void lineWriteEnds();
// Forgets the line; puts the default actions back unless a file needs the
// handler.
void leaveLineOnFatalSignal();

// Arms the handler (as removeOnFatalSignal does) to end the run when a bus
// error strikes within [begin, begin + size), a file mapped there having
// been cut short beneath it: it tidies as for any fatal signal, writes
// `message` and a line end on standard error, and exits with status 1.
// Returns the range's slot for forgetBusErrorsIn(), or -1 when every slot
// is taken (the caller then reads the file instead of mapping it).
int reportBusErrorsIn(const void* begin, std::size_t size, const std::string& message);
void forgetBusErrorsIn(int slot);

}  // namespace natjoin
