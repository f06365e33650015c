// One plot panel of the picture: frame, grid, ticks, axis labels, curves and legend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/axis_scale.h"

namespace plot {

enum class Marker : std::uint8_t { CIRCLE, SQUARE, TRIANGLE, DIAMOND, TRIANGLE_DOWN, PLUS, CROSS };
constexpr std::size_t MARKER_COUNT = 7;

struct DataPoint {
  double x = 0.0;  // the plotted quantity, in the panel's units
  double y = 0.0;  // position across the flow, mm
};

struct SeriesData {
  std::string id;      // for the element id: letters and digits only
  std::string label;   // UTF-8, shown in the legend
  std::string colour;  // an SVG colour
  Marker marker = Marker::CIRCLE;
  std::string dash;  // an SVG stroke-dasharray; empty for a solid line
  // Runs of consecutive points in order of Y; a missing value splits the line.
  std::vector<std::vector<DataPoint>> segments;
};

// How the points of a curve are marked: with many points, smaller markers on every
// stride-th point only, and a thinner line, so that the curve stays readable.
struct MarkerLayout {
  double size = 7.0;  // pixels
  std::size_t stride = 1;
  double lineWidth = 1.8;
};

// The layout for a curve of pointCount points over a plot area of the given height.
MarkerLayout ChooseMarkerLayout(std::size_t pointCount, double plotHeight);

// One plot panel: its place in the picture, its texts, axes and curves.
struct PlotPanel {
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
  MarkerLayout markers;
  std::vector<SeriesData> series;
  bool legend = true;  // a legend of the series under the panel
};

// Room that a panel needs below its plot area for tick labels, axis label and legend.
constexpr double PANEL_FOOT = 100.0;

void AppendPanelSvg(const PlotPanel& panel, std::string& svg);

// A marker of the given size (pixels) centred at (x, y), as an SVG element.
std::string MarkerSvg(Marker marker, double size, double x, double y);

}  // namespace plot
