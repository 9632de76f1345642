#pragma once

#include <deque>
#include <optional>

namespace natjoin {

// The time a pass has left, from the share of it done as that grows. It is
// told only once the rate is steady: a rate measured over the first moments
// of a run, or across a stall, says little of the rest, and a time left
// that jumps about is worse than none. The rate is steady when the share
// grew at nearly the same rate over each of the last two windows of a few
// seconds; the time left is then what remains at the latest window's rate.
class TimeLeft {
 public:
  // Records that `share` (from 0 to 1) of the pass was done `seconds` into
  // it, the samples in time order, and returns the seconds left, or nothing
  // while the rate is not steady.
  std::optional<double> update(double seconds, double share);

 private:
  struct Sample {
    double seconds;
    double share;
  };
  // Every sample of the last two windows, and the last one before them.
  std::deque<Sample> samples_;
};

}  // namespace natjoin
