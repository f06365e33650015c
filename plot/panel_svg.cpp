// Draws one plot panel as an SVG group.
#include "plot/panel_svg.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plot/svg_text.h"
#include "runfiles/xml_text.h"

namespace plot {
namespace {

// Turns one PlotPanel, already scaled and placed by its caller, into SVG text appended to a
// growing string. Data values become picture coordinates through MapX and MapY, which every
// drawing step shares, so curves, grid and ticks agree. AppendPanelSvg puts the parts down in
// painting order, later ones over earlier ones. ChooseMarkerLayout is called beforehand, and its
// result in panel.markers decides how large and how frequent the markers of a curve are. MarkerSvg
// draws a single marker, for curves and legends alike.
constexpr double TICK_LENGTH = 5.0;
constexpr double LARGEST_MARKER = 7.0;
constexpr double SMALLEST_MARKER = 3.5;
// Up to this many points every point gets a marker of the largest size.
constexpr double POINTS_AT_LARGEST_MARKER = 20.0;
// Markers closer than this many of their own sizes along the curve run together.
constexpr double MARKER_SPACING = 2.0;
constexpr double LEGEND_MARKER = 7.0;
constexpr double LEGEND_ENTRY_WIDTH = 96.0;
constexpr double LEGEND_SWATCH = 28.0;

std::string F(double value) { return FormatCoordinate(value); }

double MapX(const PlotPanel& panel, double x) {
  return panel.left + AxisFraction(panel.xScale, x) * panel.width;
}

// SVG counts Y downwards, so the fraction is taken off the bottom edge: fraction 0 lies at top +
// height and fraction 1 at top.
double MapY(const PlotPanel& panel, double y) {
  return panel.top + panel.height - AxisFraction(panel.yScale, y) * panel.height;
}

std::string Line(double x1, double y1, double x2, double y2) {
  return "<line x1=\"" + F(x1) + "\" y1=\"" + F(y1) + "\" x2=\"" + F(x2) + "\" y2=\"" + F(y2) +
         "\"/>\n";
}

// Only utf8 is escaped. The anchor, class and extra go into the tag as they stand, and extra must
// begin with a space to keep it apart from the attribute before it.
std::string Text(double x, double y, const std::string& anchor, const std::string& cls,
                 const std::string& utf8, const std::string& extra = "") {
  return "<text class=\"" + cls + "\" x=\"" + F(x) + "\" y=\"" + F(y) + "\" text-anchor=\"" +
         anchor + "\"" + extra + ">" + runfiles::EscapeXml(utf8) + "</text>\n";
}

void AppendGrid(const PlotPanel& p, std::string& svg) {
  double right = p.left + p.width;
  double bottom = p.top + p.height;
  svg += "<g class=\"grid\" stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  for (double x : p.xScale.ticks) svg += Line(MapX(p, x), p.top, MapX(p, x), bottom);
  for (double y : p.yScale.ticks) svg += Line(p.left, MapY(p, y), right, MapY(p, y));
  svg += "</g>\n";
  // A zero velocity or moment inside the range is worth seeing.
  if (p.xScale.low < 0.0 && p.xScale.high > 0.0) {
    // Drawn only when zero lies strictly inside the range; at either end the frame already marks
    // it.
    svg += "<g class=\"zero-line\" stroke=\"#9a9a9a\" stroke-width=\"1\">\n" +
           Line(MapX(p, 0.0), p.top, MapX(p, 0.0), bottom) + "</g>\n";
  }
}

void AppendAxes(const PlotPanel& p, std::string& svg) {
  double bottom = p.top + p.height;
  svg += "<rect class=\"axes\" x=\"" + F(p.left) + "\" y=\"" + F(p.top) + "\" width=\"" +
         F(p.width) + "\" height=\"" + F(p.height) +
         "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1.2\"/>\n";
  svg += "<g class=\"ticks\" stroke=\"#333333\" stroke-width=\"1\">\n";
  for (double x : p.xScale.ticks) svg += Line(MapX(p, x), bottom, MapX(p, x), bottom + TICK_LENGTH);
  for (double y : p.yScale.ticks) svg += Line(p.left - TICK_LENGTH, MapY(p, y), p.left, MapY(p, y));
  svg += "</g>\n<g class=\"tick-labels\" font-size=\"12\" fill=\"#333333\">\n";
  for (double x : p.xScale.ticks) {
    svg += Text(MapX(p, x), bottom + 20.0, "middle", "tick-label", FormatAxisTick(p.xScale, x));
  }
  for (double y : p.yScale.ticks) {
    // The 4 units down bring the label's baseline below the tick, so that the digits are centred
    // on it.
    svg += Text(p.left - 9.0, MapY(p, y) + 4.0, "end", "tick-label", FormatAxisTick(p.yScale, y));
  }
  svg += "</g>\n";
  svg += Text(p.left + p.width / 2.0, bottom + 46.0, "middle", "axis-label", p.xLabel,
              " font-size=\"14\"");
  double labelX = p.left - 52.0;
  double labelY = p.top + p.height / 2.0;
  // Rotated about its own anchor point, hence the same two coordinates again in the transform;
  // without them the label would swing around the picture's origin.
  svg += Text(labelX, labelY, "middle", "axis-label", p.yLabel,
              " font-size=\"14\" transform=\"rotate(-90 " + F(labelX) + " " + F(labelY) + ")\"");
}

void AppendSeries(const PlotPanel& p, const SeriesData& series, std::string& svg) {
  svg += "<g class=\"series\" id=\"series-" + series.id + "\">\n";
  // Every segment becomes a polyline of its own, which leaves the gap between two segments open
  // instead of bridging it with a line.
  for (const std::vector<DataPoint>& segment : series.segments) {
    if (segment.size() < 2) continue;
    svg += "<polyline fill=\"none\" stroke=\"" + series.colour + "\" stroke-width=\"" +
           F(p.markers.lineWidth) + "\" stroke-linejoin=\"round\"" +
           (series.dash.empty() ? "" : " stroke-dasharray=\"" + series.dash + "\"") + " points=\"";
    for (std::size_t i = 0; i < segment.size(); ++i) {
      if (i > 0) svg += ' ';
      svg += F(MapX(p, segment[i].x)) + "," + F(MapY(p, segment[i].y));
    }
    svg += "\"/>\n";
  }
  svg += "<g fill=\"" + series.colour + "\" stroke=\"#ffffff\" stroke-width=\"0.6\">\n";
  // Counted along the whole curve, so that the marked points stay evenly spread across
  // gaps; a lone point has no line and always keeps its marker.
  std::size_t index = 0;
  for (const std::vector<DataPoint>& segment : series.segments) {
    for (const DataPoint& point : segment) {
      // The increment stands in the first operand so that it runs for each point, lone ones
      // included. With a stride of 3, points 0, 3 and 6 are marked; the first point of a curve
      // always is.
      if (index++ % p.markers.stride == 0 || segment.size() == 1) {
        svg += MarkerSvg(series.marker, p.markers.size, MapX(p, point.x), MapY(p, point.y));
      }
    }
  }
  svg += "</g>\n</g>\n";
}

void AppendLegend(const PlotPanel& p, std::string& svg) {
  double y = p.top + p.height + 78.0;
  // Centres the row of entries under the panel: three entries take 288 units and start 144 left of
  // the middle. The fixed width per entry means that a long label would run into the next one.
  double x =
      p.left + p.width / 2.0 - LEGEND_ENTRY_WIDTH * static_cast<double>(p.series.size()) / 2.0;
  svg += "<g class=\"legend\" font-size=\"13\" fill=\"#222222\">\n";
  for (const SeriesData& series : p.series) {
    svg += "<g class=\"legend-entry\">\n<g stroke=\"" + series.colour +
           "\" stroke-width=\"1.8\">\n" + Line(x, y, x + LEGEND_SWATCH, y) + "</g>\n";
    svg += "<g fill=\"" + series.colour + "\">\n" +
           MarkerSvg(series.marker, LEGEND_MARKER, x + LEGEND_SWATCH / 2.0, y) + "</g>\n";
    svg += Text(x + LEGEND_SWATCH + 8.0, y + 4.5, "start", "legend-label", series.label);
    svg += "</g>\n";
    x += LEGEND_ENTRY_WIDTH;
  }
  svg += "</g>\n";
}

}  // namespace

std::string MarkerSvg(Marker marker, double size, double x, double y) {
  double half = size / 2.0;
  // For size 7, half is 3.5 and this is 0.5: the triangle's tip lies 4.5 above the centre, its
  // base 3.5 below, and its corners 4 to each side.
  double point = half / 7.0;  // the triangle's corners reach a little beyond the square's
  switch (marker) {
    case Marker::SQUARE:
      return "<rect x=\"" + F(x - half) + "\" y=\"" + F(y - half) + "\" width=\"" + F(size) +
             "\" height=\"" + F(size) + "\"/>\n";
    case Marker::TRIANGLE:
      return "<path d=\"M" + F(x) + "," + F(y - half - 2.0 * point) + " L" + F(x + half + point) +
             "," + F(y + half) + " L" + F(x - half - point) + "," + F(y + half) + " Z\"/>\n";
    case Marker::DIAMOND:
      return "<path d=\"M" + F(x) + "," + F(y - half - point) + " L" + F(x + half + point) + "," +
             F(y) + " L" + F(x) + "," + F(y + half + point) + " L" + F(x - half - point) + "," +
             F(y) + " Z\"/>\n";
    case Marker::TRIANGLE_DOWN:
      return "<path d=\"M" + F(x) + "," + F(y + half + 2.0 * point) + " L" + F(x + half + point) +
             "," + F(y - half) + " L" + F(x - half - point) + "," + F(y - half) + " Z\"/>\n";
    case Marker::PLUS:
    case Marker::CROSS: {
      // A cross is the plus turned by 45 degrees; its arms are a third of the size wide.
      double arm = half + point;
      // Half the width of an arm, so the whole arm is a third of the size. The twelve corners
      // follow the outline in order; changing their order would make the path cross itself.
      double width = size / 6.0;
      std::string d;
      const double corners[12][2] = {{-width, -arm}, {width, -arm},  {width, -width},
                                     {arm, -width},  {arm, width},   {width, width},
                                     {width, arm},   {-width, arm},  {-width, width},
                                     {-arm, width},  {-arm, -width}, {-width, -width}};
      // Cosine and sine of the turn. Both are the root of one half for a cross, while 1 and 0
      // leave the corners of a plus where they are.
      double turn = marker == Marker::CROSS ? std::sqrt(0.5) : 1.0;
      double sine = marker == Marker::CROSS ? std::sqrt(0.5) : 0.0;
      for (const auto& corner : corners) {
        double cx = corner[0] * turn - corner[1] * sine;
        double cy = corner[0] * sine + corner[1] * turn;
        d += (d.empty() ? "M" : " L") + F(x + cx) + "," + F(y + cy);
      }
      return "<path d=\"" + d + " Z\"/>\n";
    }
    // The default makes a value outside the named markers a circle too, so each call returns a
    // shape.
    case Marker::CIRCLE:
    default:
      return "<circle cx=\"" + F(x) + "\" cy=\"" + F(y) + "\" r=\"" + F(half) + "\"/>\n";
  }
}

// For 80 points on a height of 330 the size is 7 * sqrt(20 / 80) = 3.5, just at the floor. There
// is room for 330 / 7 = 47 markers, so the stride is 80 / 47 rounded up, 2: every second point is
// marked.
MarkerLayout ChooseMarkerLayout(std::size_t pointCount, double plotHeight) {
  MarkerLayout layout;
  double points = static_cast<double>(pointCount);
  if (points <= POINTS_AT_LARGEST_MARKER) return layout;
  // The marked area shrinks with the number of points, down to a floor that stays visible.
  layout.size =
      std::max(SMALLEST_MARKER, LARGEST_MARKER * std::sqrt(POINTS_AT_LARGEST_MARKER / points));
  // At least one marker is assumed to fit, which keeps the division below from having a zero
  // divisor on a very low plot.
  double roomForMarkers = std::max(1.0, std::floor(plotHeight / (MARKER_SPACING * layout.size)));
  layout.stride = static_cast<std::size_t>(std::ceil(points / roomForMarkers));
  layout.lineWidth = points > 100.0 ? 1.2 : 1.5;
  return layout;
}

void AppendPanelSvg(const PlotPanel& panel, std::string& svg) {
  svg += "<g id=\"" + panel.id + "\">\n";
  svg += Text(panel.left + panel.width / 2.0, panel.top - 12.0, "middle", "panel-heading",
              panel.heading, " font-size=\"15\" font-weight=\"bold\"");
  AppendGrid(panel, svg);
  for (const SeriesData& series : panel.series) AppendSeries(panel, series, svg);
  // Comes after the curves so that the frame and ticks stay unbroken where a curve touches the
  // edge; the grid comes before them so that it lies behind.
  AppendAxes(panel, svg);
  if (panel.legend) AppendLegend(panel, svg);
  svg += "</g>\n";
}

}  // namespace plot
