// Choosing an axis range with round tick values, and writing the tick labels.
#pragma once

#include <string>
#include <vector>

namespace plot {

struct AxisScale {
  double low = 0.0;  // the ends of the axis
  double high = 1.0;
  double step = 1.0;
  std::vector<double> ticks;  // the multiples of step between low and high, ascending
  // Values are placed by their logarithm; ticks are then 1, 2 and 5 times powers of ten,
  // and step is unused.
  bool logarithmic = false;
};

// More ticks than this crowd the labels of a 380-pixel axis.
constexpr int MAX_TICKS = 7;
// Room left beyond the data at each end, as a share of the data's span, so that no
// marker sits on the frame.
constexpr double AXIS_MARGIN = 0.04;

// An axis over [dataLow, dataHigh] widened by AXIS_MARGIN, ticked at the finest step of
// 1, 2 or 5 times a power of ten that gives at most MAX_TICKS ticks. A range of one value
// is widened first so that the axis still has length.
AxisScale ChooseAxisScale(double dataLow, double dataHigh);

// A logarithmic axis over [dataLow, dataHigh], both above zero, widened by AXIS_MARGIN
// of its span in decades. Ticks stand at the powers of ten; over three decades or less also
// at 2 and 5 times them, and within a single decade at every whole multiple.
AxisScale ChooseLogAxisScale(double dataLow, double dataHigh);

// Where a value lies along the axis: 0 at low, 1 at high.
double AxisFraction(const AxisScale& scale, double value);

// The label of one of the scale's ticks.
std::string FormatAxisTick(const AxisScale& scale, double tick);

// A tick label with as many decimals as the step needs; very large or very small values
// go to powers of ten. Negative numbers carry a typographic minus sign (UTF-8).
std::string FormatTick(double value, double step);

}  // namespace plot
