#include "cli/progress_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/line_fields.hpp"
#include "errors/diagnostics.hpp"
#include "io/fatal_signals.hpp"

namespace natjoin {

namespace {

constexpr std::chrono::milliseconds kFirstAfter{1000};
constexpr std::chrono::milliseconds kEvery{250};

void writeAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;  // a terminal that fails is not worth failing the run for
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The terminal's width in columns, or 80 where it does not say.
std::size_t terminalColumns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

ProgressLine::ProgressLine(Progress& progress, std::string firstTable, bool wanted)
    : progress_(progress), firstTable_(std::move(firstTable)), start_(std::chrono::steady_clock::now()) {
  if (!wanted || ::isatty(STDERR_FILENO) != 1) return;
  // A run ended by a signal (Ctrl-C) erases the line too.
  eraseLineOnFatalSignal();
  const bool started = thread_.start([this] {
    // A fatal signal is handled on another thread, which may then wait
    // for this one's write to end.
    const FatalSignalsBlocked blocked;
    std::unique_lock lock(mutex_);
    if (ended_.wait_for(lock, kFirstAfter, [this] { return done_; })) return;
    do {
      show();
    } while (!ended_.wait_for(lock, kEvery, [this] { return done_; }));
  });
  if (!started) {
    // No thread to spare for it: no progress line.
    leaveLineOnFatalSignal();
  }
}

ProgressLine::~ProgressLine() {
  if (!thread_.joinable()) return;
  {
    const std::scoped_lock lock(mutex_);
    done_ = true;
  }
  ended_.notify_all();
  // What the ticker threw (only an allocation of its can throw) is rethrown
  // here, which ends the process as it would have on the ticker's thread.
  thread_.join();
  if (shown_) writeAll("\r\033[K");
  leaveLineOnFatalSignal();
}

void ProgressLine::show() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::uint64_t done = progress_.firstBytesDone.load(std::memory_order_relaxed);
  const std::uint64_t rows = progress_.rowsWritten.load(std::memory_order_relaxed);
  const double share =
      progress_.firstBytes == 0 ? 0 : static_cast<double>(done) / static_cast<double>(progress_.firstBytes);
  const std::optional<double> left = timeLeft_.update(seconds, share);
  const std::string percent = std::to_string(static_cast<int>(share * 100)) + "% of " + firstTable_;
  const std::string time = std::to_string(static_cast<long>(seconds)) + " s in";
  // The fields of the line, the least needed last: where the terminal is
  // too narrow for all, the last are dropped (fieldsThatFit).
  std::vector<std::string> fields;
  if (const std::string phase = progress_.phase(); !phase.empty()) {
    fields = {"natjoin: " + phase, time};
  } else if (rows == 0) {
    fields = firstTable_.empty() ? std::vector<std::string>{"natjoin: joining", time}
                                 : std::vector<std::string>{"natjoin: joining", percent, time};
  } else {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.1f M rows/s", static_cast<double>(rows) / seconds / 1e6);
    fields = {"natjoin: " + percent, grouped(rows) + " rows written", rate};
    if (left) fields.push_back("about " + std::to_string(std::lround(*left)) + " s left");
  }
  // Never as wide as the terminal: a line that wraps is not taken back by
  // the next one's "\r", and the screen would fill with stale lines.
  std::string shown = "\r";
  shown += fieldsThatFit(fields, terminalColumns() - 1);
  shown += "\033[K";
  // Not at all once a fatal signal is being handled: its handler erases
  // the line, and nothing may draw it again.
  if (!lineWriteBegins()) return;
  writeAll(shown);
  lineWriteEnds();
  shown_ = true;
}

}  // namespace natjoin
