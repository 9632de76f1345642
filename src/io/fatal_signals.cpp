#include "io/fatal_signals.hpp"

#include <unistd.h>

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
std::vector<int> handled;  // the signals whose handler is armed

extern "C" void removeAndDie(int sig) {
  if (pendingFile[0] != '\0') ::unlink(pendingFile);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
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
  struct sigaction sa {};
  sa.sa_handler = removeAndDie;
  sigemptyset(&sa.sa_mask);
  handled.clear();
  for (const int sig : fatalSignals()) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    if (::sigaction(sig, &sa, nullptr) == 0) handled.push_back(sig);
  }
}

void keepOnFatalSignal() {
  for (const int sig : handled) ::signal(sig, SIG_DFL);
  handled.clear();
  pendingFile[0] = '\0';
}

}  // namespace natjoin
