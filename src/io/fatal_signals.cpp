#include "io/fatal_signals.hpp"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace natjoin {

namespace {

std::vector<int> fatalSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

// The file the handler removes: empty when none.
char pendingFile[PATH_MAX + 1];
// Whether a line on the terminal wants erasing, and whether it is shown.
bool lineWanted = false;
std::atomic<bool> lineOnScreen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");
// Who has the line: no one, a write of it, or the handler, for good.
enum LineState : int { kLineIdle, kLineWriting, kLineErasing };
std::atomic<int> lineState{kLineIdle};
static_assert(std::atomic<int>::is_always_lock_free, "taken in a signal handler");
std::vector<int> handled;  // the signals whose handler is armed

// Ranges of mapped files whose bus errors end the run with a message. A
// slot is taken by setting `end` last and given back by clearing it first,
// so that the handler never reads a message that is being written.
struct MappedRange {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> taken{false};
  char message[PATH_MAX + 128];
  std::size_t length = 0;
};
MappedRange mappedRanges[16];
int rangesMapped = 0;

// Takes the line from its writer for good: waits for a write begun to end,
// for a bounded time, since a terminal may take no more output (Ctrl-S)
// and a signal must still end the run.
void takeLine() {
  for (int waited = 0; waited < 200; ++waited) {
    int idle = kLineIdle;
    if (lineState.compare_exchange_strong(idle, kLineErasing) || idle == kLineErasing) return;
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
  lineState.store(kLineErasing);
}

void tidy() {
  if (pendingFile[0] != '\0') ::unlink(pendingFile);
  takeLine();
  if (lineOnScreen.load()) {
    static constexpr char kErase[] = "\r\033[K";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kErase, sizeof kErase - 1);
  }
}

extern "C" void removeAndDie(int sig, siginfo_t* info, void*) {
  if (sig == SIGBUS && info != nullptr) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const MappedRange& range : mappedRanges) {
      const std::uintptr_t end = range.end.load(std::memory_order_acquire);
      if (at >= range.begin.load(std::memory_order_relaxed) && at < end) {
        tidy();
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, range.message, range.length);
        ::_exit(1);
      }
    }
  }
  tidy();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Installs the handler for every fatal signal not ignored when the run
// started, once.
void arm() {
  if (!handled.empty()) return;
  struct sigaction sa {};
  sa.sa_sigaction = removeAndDie;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (const int sig : fatalSignals()) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    if (::sigaction(sig, &sa, nullptr) == 0) handled.push_back(sig);
  }
}

void disarmUnlessNeeded() {
  if (pendingFile[0] != '\0' || lineWanted || rangesMapped > 0) return;
  for (const int sig : handled) ::signal(sig, SIG_DFL);
  handled.clear();
}

}  // namespace

FatalSignalsBlocked::FatalSignalsBlocked() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : fatalSignals()) sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

FatalSignalsBlocked::~FatalSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void removeOnFatalSignal(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(pendingFile, path.c_str(), path.size() + 1);
  arm();
}

void keepOnFatalSignal() {
  pendingFile[0] = '\0';
  disarmUnlessNeeded();
}

void eraseLineOnFatalSignal() {
  lineWanted = true;
  arm();
}

bool lineWriteBegins() {
  int idle = kLineIdle;
  if (!lineState.compare_exchange_strong(idle, kLineWriting)) return false;
  lineOnScreen.store(true);
  return true;
}

void lineWriteEnds() {
  int writing = kLineWriting;
  lineState.compare_exchange_strong(writing, kLineIdle);
}

void leaveLineOnFatalSignal() {
  lineWanted = false;
  lineOnScreen.store(false);
  disarmUnlessNeeded();
}

int reportBusErrorsIn(const void* begin, std::size_t size, const std::string& message) {
  const std::string line = message + "\n";
  for (MappedRange& range : mappedRanges) {
    if (line.size() > sizeof range.message || range.taken.exchange(true)) continue;
    std::memcpy(range.message, line.data(), line.size());
    range.length = line.size();
    range.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_relaxed);
    range.end.store(reinterpret_cast<std::uintptr_t>(begin) + size, std::memory_order_release);
    ++rangesMapped;
    arm();
    return static_cast<int>(&range - mappedRanges);
  }
  return -1;
}

void forgetBusErrorsIn(int slot) {
  MappedRange& range = mappedRanges[slot];
  range.end.store(0, std::memory_order_release);
  range.begin.store(0, std::memory_order_relaxed);
  range.taken.store(false);
  --rangesMapped;
  disarmUnlessNeeded();
}

}  // namespace natjoin
