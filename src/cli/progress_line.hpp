#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "cli/time_left.hpp"
#include "exec/progress.hpp"
#include "exec/threads.hpp"

namespace natjoin {

// A line on a terminal's standard error that shows how a long run goes:
// the share of the first table done, the rows written, their rate and,
// once that rate is steady, the time left. Before the first row, it names
// what the run does: the phase that the progress names (reading standard
// input, holding and indexing a table, partitioning one), else joining.
// It appears once a run has taken a second, is redrawn a few times a
// second, and is erased when the run ends, or when a signal ends it, so
// the terminal is left as it was. Nothing is shown when standard error is
// not a terminal or when the line is not wanted. firstTable is empty for
// the line of what comes before the pass that writes.
class ProgressLine {
 public:
  ProgressLine(Progress& progress, std::string firstTable, bool wanted);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Erases the line, if shown, before returning.
  ~ProgressLine();

 private:
  void show();

  Progress& progress_;
  std::string firstTable_;
  std::chrono::steady_clock::time_point start_;
  TimeLeft timeLeft_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool shown_ = false;
  BackgroundThread thread_;
};

}  // namespace natjoin
