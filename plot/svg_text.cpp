// Number formatting for the SVG writer.
#include "plot/svg_text.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace plot {

std::string FormatCoordinate(double value) {
  double rounded = std::round(value * 10.0) / 10.0;
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  char text[32];
  if (rounded == std::round(rounded)) {
    std::snprintf(text, sizeof text, "%.0f", rounded);
  } else {
    std::snprintf(text, sizeof text, "%.1f", rounded);
  }
  return text;
}

}  // namespace plot
