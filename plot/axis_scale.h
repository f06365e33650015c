// Choosing an axis range with round tick values, and writing the tick labels.
#pragma once

#include <string>
#include <vector>

namespace plot {

struct AxisScale {
  double low = 0.0;
  double high = 1.0;
  double step = 1.0;
  std::vector<double> ticks;  // from low to high inclusive, one per step
};

// More intervals than this crowd the labels of a 380-pixel axis.
constexpr int MAX_TICK_INTERVALS = 6;

// The smallest range with steps of 1, 2 or 5 times a power of ten that covers
// [dataLow, dataHigh] in at most MAX_TICK_INTERVALS steps. An empty or one-value range
// is widened first so that the axis still has length.
AxisScale ChooseAxisScale(double dataLow, double dataHigh);

// A tick label with as many decimals as the step needs; very large or very small values
// go to powers of ten. Negative numbers carry a typographic minus sign (UTF-8).
std::string FormatTick(double value, double step);

}  // namespace plot
