// Axis ranges and tick labels: typical profile ranges, degenerate ranges, and the
// properties that every axis must have.
#include "plot/axis_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using plot::AxisScale;
using plot::ChooseAxisScale;
using plot::FormatTick;

// Checks how axes are chosen for a data range and how their ticks are labelled. Linear axes are
// tested twice, against a table of expected steps and end ticks and against properties that must
// hold for 2000 random ranges. Logarithmic axes are compared through their formatted labels or
// exact tick values, and AxisFraction is checked as the mapping from a value to its place along
// the axis.
TEST(AxisScale, TypicalRangesGetRoundTicks) {
  struct Case {
    const char* name;
    double low, high;
    double step, firstTick, lastTick;
  };
  // The end ticks need not enclose the data: -0.95 to 3.53 stops at 3, because 4 lies beyond the
  // axis. A range of zero width is widened, so the single value 5 gets ticks from 4.6 to 5.4.
  const std::vector<Case> cases = {
      {"positions 0.5 to 60 mm", 0.5, 60.0, 10.0, 0.0, 60.0},
      {"velocities 0 to 20 m/s", 0.0, 20.0, 5.0, 0.0, 20.0},
      {"moments of both signs", -0.95, 3.53, 1.0, -1.0, 3.0},
      {"reversed arguments", 20.0, 0.0, 5.0, 0.0, 20.0},
      {"all negative", -8.0, -2.0, 1.0, -8.0, -2.0},
      {"large values", 0.0, 1.5e6, 5e5, 0.0, 1.5e6},
      {"small values", 0.0, 4e-4, 1e-4, 0.0, 4e-4},
      {"a single value", 5.0, 5.0, 0.2, 4.6, 5.4},
      {"all zero", 0.0, 0.0, 0.5, -1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AxisScale scale = ChooseAxisScale(c.low, c.high);
    EXPECT_DOUBLE_EQ(scale.step, c.step);
    ASSERT_FALSE(scale.ticks.empty());
    // The tolerance is tied to the step because a relative comparison would reject a tick that
    // misses zero by a rounding error.
    EXPECT_NEAR(scale.ticks.front(), c.firstTick, c.step * 1e-9);
    EXPECT_NEAR(scale.ticks.back(), c.lastTick, c.step * 1e-9);
  }
}

// Many ranges, each checked for what a reader relies on: the data lies inside the axis
// away from its ends, the ticks are few, inside, evenly spaced and round.
TEST(AxisScale, EveryRangeGivesAUsableAxis) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> exponent(-5.0, 8.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    // Drawing the exponent evenly gives small and large ranges equal weight, from 1e-5 to 1e8.
    double size = std::pow(10.0, exponent(random));
    double a = unit(random) * size;
    double b = unit(random) * size;
    double low = std::min(a, b);
    double high = std::max(a, b);
    SCOPED_TRACE(std::to_string(low) + " .. " + std::to_string(high));
    AxisScale scale = ChooseAxisScale(low, high);
    ASSERT_LT(scale.low, low);
    ASSERT_GT(scale.high, high);
    ASSERT_GE(scale.ticks.size(), 2u);
    ASSERT_LE(scale.ticks.size(), static_cast<std::size_t>(plot::MAX_TICKS));
    // Scales the step to its leading digit: 0.2 has a logarithm of about -0.7, floored to -1, and
    // 0.2 / 0.1 is 2. The added 1e-9 keeps a power of ten whose logarithm comes out just under a
    // whole number from being floored one too low, which would give 10.
    double mantissa = scale.step / std::pow(10.0, std::floor(std::log10(scale.step) + 1e-9));
    ASSERT_TRUE(std::fabs(mantissa - 1.0) < 1e-9 || std::fabs(mantissa - 2.0) < 1e-9 ||
                std::fabs(mantissa - 5.0) < 1e-9)
        << "step " << scale.step;
    for (std::size_t t = 0; t < scale.ticks.size(); ++t) {
      double tick = scale.ticks[t];
      ASSERT_GE(tick, scale.low - scale.step * 1e-9);
      ASSERT_LE(tick, scale.high + scale.step * 1e-9);
      // Ticks must be whole multiples of the step, not merely evenly spaced from an arbitrary
      // start.
      ASSERT_NEAR(tick / scale.step, std::round(tick / scale.step), 1e-6);
      if (t > 0) {
        ASSERT_NEAR(tick - scale.ticks[t - 1], scale.step, scale.step * 1e-6);
      }
    }
  }
}

TEST(AxisScale, TickLabelsShowWhatTheStepNeeds) {
  struct Case {
    double value, step;
    const char* label;
  };
  // The step sets the decimals, so zero with a step of 0.2 is "0.0". In exponent form it does so
  // too: 1e5 with a step of 5e4 needs "1.0e+05", as its neighbours lie half a unit away. Negative
  // labels use U+2212, but a value that rounds to zero has no sign.
  const std::vector<Case> cases = {
      {0.0, 10.0, "0"},      {60.0, 10.0, "60"},       {-1.0, 1.0, "\u22121"},
      {0.2, 0.2, "0.2"},     {-0.4, 0.2, "\u22120.4"}, {0.05, 0.05, "0.05"},
      {0.0, 0.2, "0.0"},     {1e-17, 0.2, "0.0"},  // sums that missed zero by a rounding error
      {-1e-17, 0.2, "0.0"},  {1.5e6, 5e5, "1.5e+06"},  {-2e6, 1e6, "\u22122e+06"},
      {4e-4, 1e-4, "4e-04"}, {9e4, 1e4, "90000"},      {1e5, 5e4, "1.0e+05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTick(c.value, c.step), c.label) << c.value << " step " << c.step;
  }
}

TEST(AxisScale, LogarithmicAxesTickAtRoundValuesOfTheirDecades) {
  struct Case {
    const char* name;
    double low, high;
    std::vector<std::string> labels;
  };
  // Ticks thin out as the axis widens: each multiplier within a decade, then 1, 2 and 5, then
  // powers of ten alone.
  const std::vector<Case> cases = {
      {"near-wall traverse 0.5 to 60 mm", 0.5, 60.0, {"0.5", "1", "2", "5", "10", "20", "50"}},
      {"within one decade", 3.0, 7.0, {"3", "4", "5", "6", "7"}},
      {"six decades", 1e-3, 1e3, {"0.001", "0.01", "0.1", "1", "10", "100", "1000"}},
      {"a single value", 5.0, 5.0, {"2", "5", "10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AxisScale scale = plot::ChooseLogAxisScale(c.low, c.high);
    EXPECT_TRUE(scale.logarithmic);
    EXPECT_LT(scale.low, c.low);
    EXPECT_GT(scale.high, c.high);
    std::vector<std::string> labels;
    for (double tick : scale.ticks) {
      EXPECT_GE(tick, scale.low);
      EXPECT_LE(tick, scale.high);
      labels.push_back(plot::FormatAxisTick(scale, tick));
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_DOUBLE_EQ(plot::AxisFraction(scale, scale.low), 0.0);
    EXPECT_DOUBLE_EQ(plot::AxisFraction(scale, scale.high), 1.0);
  }
  // Equal ratios take equal lengths.
  AxisScale scale = plot::ChooseLogAxisScale(1.0, 100.0);
  EXPECT_NEAR(plot::AxisFraction(scale, 10.0) - plot::AxisFraction(scale, 1.0),
              plot::AxisFraction(scale, 100.0) - plot::AxisFraction(scale, 10.0), 1e-12);
}

TEST(LogAxisScale, ARangeOfExactlyOneDecadeWithItsMarginsHasEveryMultiplier) {
  // 1 to this value spans exactly one decade once the margins are added.
  AxisScale scale = plot::ChooseLogAxisScale(1.0, 8.4319092928662567);
  // The logarithm of 8.4319 is 0.92593, and margins totalling 8 percent of it make 1. The axis
  // starts just below 1 and so ends before 10, leaving 9 as the last tick. Rounding must not tip
  // this limit into the 1, 2, 5 pattern.
  EXPECT_EQ(scale.ticks, (std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0}));
}

TEST(LogAxisScale, ARangeOfExactlyThreeDecadesWithItsMarginsStillHasOneTwoAndFive) {
  // 1 to this value spans exactly three decades once the margins are added.
  AxisScale scale = plot::ChooseLogAxisScale(1.0, 599.4842503189411);
  // Likewise 2.77778 with 8 percent added makes 3, the widest span shown to keep 2 and 5; the axis
  // ends before 1000. The vectors are compared exactly, so the ticks must equal these doubles.
  EXPECT_EQ(scale.ticks,
            (std::vector<double>{1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0}));
}

}  // namespace
