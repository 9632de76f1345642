#include "io/fatal_signals.hpp"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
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
std::vector<int> handled;  // the signals whose handler is armed

extern "C" void removeAndDie(int sig) {
  if (pendingFile[0] != '\0') ::unlink(pendingFile);
  if (lineOnScreen.load()) {
    static constexpr char kErase[] = "\r\033[K";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kErase, sizeof kErase - 1);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Installs the handler for every fatal signal not ignored when the run
// started, once.
void arm() {
  if (!handled.empty()) return;
  struct sigaction sa {};
  sa.sa_handler = removeAndDie;
  sigemptyset(&sa.sa_mask);
  for (const int sig : fatalSignals()) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    if (::sigaction(sig, &sa, nullptr) == 0) handled.push_back(sig);
  }
}

void disarmUnlessNeeded() {
  if (pendingFile[0] != '\0' || lineWanted) return;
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

void lineShownOnTerminal(bool shown) { lineOnScreen.store(shown); }

void leaveLineOnFatalSignal() {
  lineWanted = false;
  lineOnScreen.store(false);
  disarmUnlessNeeded();
}

}  // namespace natjoin
