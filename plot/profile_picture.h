// The whole profile picture of one averages file: title and the two panels.
#pragma once

#include <string>

#include "plot/averages_file.h"

namespace plot {

constexpr int PICTURE_WIDTH = 1000;
constexpr int PICTURE_HEIGHT = 600;

// What fields of asterisks keep out of the picture: whole points (no position) and
// single values of points that are drawn.
struct LeftOut {
  int points = 0;
  int values = 0;
};
LeftOut CountLeftOut(const AveragesFile& file);

// Whether at least one point has a position to plot it at.
bool HasPlottablePoint(const AveragesFile& file);

// A standalone SVG document: U and V against Y in the left panel, the three moments
// against Y in the right one. Velocities are shown in m/s, moments in m^2/s^2, Y in mm.
std::string RenderProfilePicture(const AveragesFile& file);

}  // namespace plot
