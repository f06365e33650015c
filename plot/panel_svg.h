// One plot panel of the picture: frame, grid, ticks, axis labels, curves and legend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/axis_scale.h"

namespace plot {

enum class Marker : std::uint8_t { CIRCLE, SQUARE, TRIANGLE };

struct DataPoint {
  double x = 0.0;  // the plotted quantity, in the panel's units
  double y = 0.0;  // position across the flow, mm
};

struct SeriesData {
  std::string id;      // for the element id: letters and digits only
  std::string label;   // UTF-8, shown in the legend
  std::string colour;  // an SVG colour
  Marker marker = Marker::CIRCLE;
  // Runs of consecutive points in order of Y; a missing value splits the line.
  std::vector<std::vector<DataPoint>> segments;
};

struct PanelSpec {
  std::string id;
  std::string heading;  // UTF-8 texts
  std::string xLabel;
  std::string yLabel;
  double left = 0.0;  // the plot area, in picture pixels
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  AxisScale xScale;
  AxisScale yScale;
  std::vector<SeriesData> series;
};

// Room that a panel needs below its plot area for tick labels, axis label and legend.
constexpr double PANEL_FOOT = 100.0;

void AppendPanelSvg(const PanelSpec& panel, std::string& svg);

}  // namespace plot
