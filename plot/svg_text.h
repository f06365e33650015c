// Coordinates for the SVG writer.
#pragma once

#include <string>

namespace plot {

// A coordinate with at most one decimal, without a trailing ".0".
std::string FormatCoordinate(double value);

}  // namespace plot
