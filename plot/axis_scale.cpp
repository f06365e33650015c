// Round-number axis ranges and tick labels.
#include "plot/axis_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace plot {
namespace {

// Quotients that sit a hair off a whole number after division are taken as whole.
constexpr double SNAP = 1e-9;
// Must stay ascending: ChooseAxisScale takes the first multiplier that fits and falls back on the
// last.
constexpr std::array<double, 4> STEP_MULTIPLIERS = {1.0, 2.0, 5.0, 10.0};
constexpr double PLAIN_LIMIT_HIGH = 1e5;  // beyond this, labels switch to powers of ten
constexpr double PLAIN_LIMIT_LOW = 1e-3;
constexpr const char* MINUS_SIGN = "\u2212";

}  // namespace

AxisScale ChooseAxisScale(double dataLow, double dataHigh) {
  if (dataLow > dataHigh) std::swap(dataLow, dataHigh);
  // The tolerance is relative to the larger end, so rounding noise counts as a single value. A
  // lone 50 becomes 45 to 55, and a lone 0 becomes -1 to 1.
  if (dataHigh - dataLow <= std::max(std::fabs(dataLow), std::fabs(dataHigh)) * 1e-12) {
    double pad = dataLow == 0.0 ? 1.0 : std::fabs(dataLow) * 0.1;
    dataLow -= pad;
    dataHigh += pad;
  }
  double margin = (dataHigh - dataLow) * AXIS_MARGIN;
  AxisScale scale;
  scale.low = dataLow - margin;
  scale.high = dataHigh + margin;
  // Data 0 to 100 gives an axis from -4 to 104; 108 / 7 is about 15.4, so the magnitude is 10.
  // Step 10 would need 11 ticks, step 20 needs 6 and is taken: 0, 20, up to 100.
  double magnitude = std::pow(10.0, std::floor(std::log10((scale.high - scale.low) / MAX_TICKS)));
  for (double multiplier : STEP_MULTIPLIERS) {
    double step = multiplier * magnitude;
    double first = std::ceil(scale.low / step - SNAP);
    double last = std::floor(scale.high / step + SNAP);
    // The last multiplier is accepted whatever its count, so the loop does not end without a step.
    if (last - first + 1.0 <= MAX_TICKS || multiplier == STEP_MULTIPLIERS.back()) {
      scale.step = step;
      for (double k = first; k <= last; k += 1.0) {
        // Multiplying a whole count avoids the rounding error that repeated adding of the step
        // would build up.
        double tick = k * step;
        // Also turns the negative zero that ceil yields for -0.4 into a plain zero.
        scale.ticks.push_back(std::fabs(tick) < step * SNAP ? 0.0 : tick);
      }
      break;
    }
  }
  return scale;
}

AxisScale ChooseLogAxisScale(double dataLow, double dataHigh) {
  if (dataLow > dataHigh) std::swap(dataLow, dataHigh);
  double lowLog = std::log10(dataLow);
  double highLog = std::log10(dataHigh);
  // A single value gets half a decade on each side: 100 becomes about 31.6 to 316.
  if (highLog - lowLog < 1e-12) {
    lowLog -= 0.5;
    highLog += 0.5;
  }
  double margin = (highLog - lowLog) * AXIS_MARGIN;
  AxisScale scale;
  scale.logarithmic = true;
  scale.low = std::pow(10.0, lowLog - margin);
  scale.high = std::pow(10.0, highLog + margin);
  // The margins count too, so data from 10 to 100 spans 1.08 decades and gets the multipliers 1, 2
  // and 5, giving ticks at 10, 20, 50 and 100.
  double decades = highLog - lowLog + 2.0 * margin;
  std::vector<double> multipliers = {1.0};
  if (decades <= 1.0) {
    multipliers = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0};
  } else if (decades <= 3.0) {
    multipliers = {1.0, 2.0, 5.0};
  }
  // The exponents run over whole decades that enclose the axis; the range test inside drops the
  // multiples beyond its ends.
  for (double exponent = std::floor(lowLog - margin); exponent <= std::ceil(highLog + margin);
       exponent += 1.0) {
    double power = std::pow(10.0, exponent);
    for (double multiplier : multipliers) {
      double tick = multiplier * power;
      if (tick >= scale.low * (1.0 - SNAP) && tick <= scale.high * (1.0 + SNAP)) {
        scale.ticks.push_back(tick);
      }
    }
  }
  return scale;
}

// The result is not clamped, so values off the axis fall below 0 or above 1. On a logarithmic axis
// the value must be above zero; 10 on an axis from 1 to 100 gives 0.5.
double AxisFraction(const AxisScale& scale, double value) {
  if (scale.logarithmic) {
    return (std::log10(value) - std::log10(scale.low)) /
           (std::log10(scale.high) - std::log10(scale.low));
  }
  return (value - scale.low) / (scale.high - scale.low);
}

std::string FormatAxisTick(const AxisScale& scale, double tick) {
  // On a logarithmic axis a tick of 0.05 is formatted with step 0.01 and reads 0.05, while 20 uses
  // step 10 and reads 20.
  if (!scale.logarithmic) return FormatTick(tick, scale.step);
  // Each tick of a logarithmic axis is labelled with the digits of its own decade.
  return FormatTick(tick, std::pow(10.0, std::floor(std::log10(tick) + SNAP)));
}

std::string FormatTick(double value, double step) {
  if (std::fabs(value) < step * SNAP) value = 0.0;
  double largest = std::max(std::fabs(value), step);
  char text[32];
  if (value != 0.0 && (largest >= PLAIN_LIMIT_HIGH || step < PLAIN_LIMIT_LOW)) {
    // Enough mantissa digits to tell neighbouring ticks apart.
    int digits = static_cast<int>(std::floor(std::log10(std::fabs(value)))) -
                 static_cast<int>(std::floor(std::log10(step) + SNAP));
    // Value 250000 with step 50000 has exponents 5 and 4, so one digit is kept: 2.5e+05.
    std::snprintf(text, sizeof text, "%.*e", std::clamp(digits, 0, 6), std::fabs(value));
  } else {
    // Step 0.5 gives one decimal, step 20 none. SNAP keeps a logarithm just under a whole number
    // from adding a decimal.
    int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + SNAP)));
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  }
  // Both branches print the absolute value, so the sign is added here once.
  return (value < 0.0 ? std::string(MINUS_SIGN) : std::string()) + text;
}

}  // namespace plot
