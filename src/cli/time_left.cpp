#include "cli/time_left.hpp"

#include <algorithm>
#include <cmath>

namespace natjoin {

namespace {

// The length of a window over which the rate is measured.
constexpr double kWindow = 2.0;
// How far the two windows' rates may differ, as a share of the larger.
constexpr double kSteady = 0.25;

}  // namespace

std::optional<double> TimeLeft::update(double seconds, double share) {
  samples_.push_back({seconds, share});
  // The oldest sample kept is the last one at least two windows old.
  while (samples_.size() > 2 && samples_[1].seconds <= seconds - 2 * kWindow) samples_.pop_front();
  const Sample& oldest = samples_.front();
  if (oldest.seconds > seconds - 2 * kWindow || share <= 0 || share >= 1) return std::nullopt;
  // The share at the start of the latest window: the last sample at or
  // before it.
  const auto middle = std::find_if(samples_.rbegin(), samples_.rend(),
                                   [&](const Sample& s) { return s.seconds <= seconds - kWindow; });
  if (middle->seconds <= oldest.seconds) return std::nullopt;  // no sample within the earlier window
  const double earlier = (middle->share - oldest.share) / (middle->seconds - oldest.seconds);
  const double latest = (share - middle->share) / (seconds - middle->seconds);
  if (earlier <= 0 || latest <= 0 || std::abs(latest - earlier) > kSteady * std::max(latest, earlier)) {
    return std::nullopt;
  }
  return (1 - share) / latest;
}

}  // namespace natjoin
