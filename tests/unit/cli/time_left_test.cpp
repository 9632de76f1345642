#include "cli/time_left.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace natjoin {
namespace {

// The first moment, among samples taken every quarter of a second up to
// `until`, at which a time left is told, with that time; or -1 when none.
std::pair<double, double> firstTold(const std::function<double(double)>& share, double until) {
  TimeLeft left;
  for (int tick = 4; tick <= static_cast<int>(until * 4); ++tick) {
    const double seconds = tick / 4.0;
    if (const std::optional<double> told = left.update(seconds, share(seconds))) return {seconds, *told};
  }
  return {-1, -1};
}

TEST(TimeLeft, ToldOnlyOnceTheRateIsSteady) {
  // 1% a second from the start: told once two windows of 2 s are seen
  // (the first sample is taken at 1 s, when the line first shows).
  const auto [steadyAt, steadyLeft] = firstTold([](double t) { return t / 100; }, 20);
  EXPECT_EQ(steadyAt, 5.0);
  EXPECT_NEAR(steadyLeft, 95.0, 1e-6);
  // Stalled: no rate, no time left.
  EXPECT_EQ(firstTold([](double) { return 0.3; }, 20).first, -1);
  // Ten times faster after 3 s: told later than at a steady rate, once the
  // latest window sees the new rate alone, and at that rate.
  const auto [fasterAt, fasterLeft] =
      firstTold([](double t) { return t < 3 ? t / 1000 : 0.003 + (t - 3) / 100; }, 20);
  EXPECT_GT(fasterAt, 5.0);
  EXPECT_NEAR(fasterLeft, (1 - (0.003 + (fasterAt - 3) / 100)) * 100, 1e-6);
}

TEST(TimeLeft, ForgetsAStallOnceItIsTwoWindowsOld) {
  TimeLeft left;
  // Nothing for 5 s, then 1% a second: told once the latest window is
  // past the stall, at the new rate.
  std::optional<double> told;
  double at = 0;
  for (int tick = 4; tick <= 60 && !told; ++tick) {
    at = tick / 4.0;
    told = left.update(at, at < 5 ? 0 : (at - 5) / 100);
  }
  ASSERT_TRUE(told);
  EXPECT_GE(at, 7.0);
  EXPECT_NEAR(*told, (1 - (at - 5) / 100) * 100, 1e-6);
}

}  // namespace
}  // namespace natjoin
