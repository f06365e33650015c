// Lays out the profile picture and turns the file's rows into plotted series.
#include "plot/profile_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "averages/averages_layout.h"
#include "plot/axis_scale.h"
#include "plot/panel_svg.h"
#include "plot/picture_parts.h"
#include "plot/svg_text.h"
#include "runfiles/xml_text.h"

namespace plot {
namespace {

// Draws one averages file as three panels side by side. RenderProfilePicture sorts the plottable
// rows once, MakePanel builds each panel from them and a table of curve styles, and the panels are
// then appended to the opened SVG document. IsPlottable decides both which rows are drawn and
// which CountLeftOut reports, so the subtitle agrees with the curves.
constexpr double PANEL_TOP = 100.0;
constexpr double PANEL_WIDTH = 320.0;
// 600 - 100 - 100 = 400 pixels, so the plot areas end at y = 500 with the foot below them.
constexpr double PANEL_HEIGHT = PICTURE_HEIGHT - PANEL_TOP - PANEL_FOOT;
// The areas span 90 to 410, 510 to 830 and 930 to 1250: 100 pixels between neighbours for the Y
// axis texts, and 30 at the right edge.
constexpr std::array<double, 3> PANEL_LEFTS = {90.0, 510.0, 930.0};

// One curve of a panel: the column its values come from, and the texts and style handed on to its
// SeriesData.
struct SeriesStyle {
  Column column;
  const char* id;
  const char* label;
  const char* colour;
  Marker marker;
};

constexpr std::array<SeriesStyle, 1> U_SERIES = {{
    {U, "U", "U", "#1f5fa8", Marker::CIRCLE},
}};

constexpr std::array<SeriesStyle, 1> V_SERIES = {{
    {V, "V", "V", "#e0701a", Marker::SQUARE},
}};

// These three share one panel and so one horizontal axis. uu and vv repeat the colour and marker
// of U and V.
constexpr std::array<SeriesStyle, 3> MOMENT_SERIES = {{
    {UU, "uu", "u\u2032u\u2032", "#1f5fa8", Marker::CIRCLE},
    {VV, "vv", "v\u2032v\u2032", "#e0701a", Marker::SQUARE},
    {UV, "uv", "u\u2032v\u2032", "#2e8b3a", Marker::TRIANGLE},
}};

struct PanelTexts {
  const char* id;
  const char* heading;
  const char* xLabel;
};

// N follows from the style table, so a panel takes as many curves as its table has entries. The
// factor applies to the values only; Y stays in mm.
template <std::size_t N>
PlotPanel MakePanel(const PanelTexts& texts, const std::array<SeriesStyle, N>& styles,
                    const std::vector<const ProfileRow*>& rows, double factor, double left,
                    const PictureOptions& options) {
  PlotPanel panel;
  panel.id = texts.id;
  panel.heading = texts.heading;
  panel.xLabel = texts.xLabel;
  panel.left = left;
  panel.top = PANEL_TOP;
  panel.width = PANEL_WIDTH;
  panel.height = PANEL_HEIGHT;
  panel.yLabel = options.logarithmicY ? "Y (mm, logarithmic)" : "Y (mm)";
  for (const SeriesStyle& style : styles) {
    panel.series.push_back(MakeSeries({style.id, style.label, style.colour, style.marker, "", {}},
                                      rows, style.column, factor));
  }
  // Needs all the curves in place, as the range covers every one of them.
  panel.xScale = ScaleOfSeries(panel.series);
  // The rows are sorted by Y, so the first and last hold the extremes. Without rows there is no
  // front() to read, and the 0 to 0 range gets a linear axis.
  panel.yScale = rows.empty()
                     ? ScaleOfPositions(0.0, 0.0, options)
                     : ScaleOfPositions(*rows.front()->values[Y], *rows.back()->values[Y], options);
  // Counts rows, not the values present in a column, so all panels of a picture get the same
  // markers.
  panel.markers = ChooseMarkerLayout(rows.size(), PANEL_HEIGHT);
  return panel;
}

std::string Counted(int count, const char* one, const char* many) {
  return count == 0 ? "" : std::to_string(count) + " " + (count == 1 ? one : many);
}

// The leading count takes in all rows of the file, including those reported as left out further
// on.
std::string Subtitle(const AveragesFile& file, const PictureOptions& options) {
  std::string text = std::to_string(file.rows.size()) +
                     (file.rows.size() == 1 ? " traverse point" : " traverse points");
  if (file.frequency) {
    char frequency[32];
    std::snprintf(frequency, sizeof frequency, "%.*f",
                  static_cast<int>(averages::FREQUENCY_DECIMALS), *file.frequency);
    text += " \u00b7 sampling frequency " + std::string(frequency) + " Hz";
  } else {
    // Shows as many asterisks as the frequency field is wide.
    text += " \u00b7 sampling frequency not shown (the file has " +
            std::string(averages::FREQUENCY_WIDTH, '*') + ")";
  }
  LeftOut leftOut = CountLeftOut(file, options);
  std::string points = Counted(leftOut.points, "point", "points");
  std::string values = Counted(leftOut.values, "value", "values");
  // Points and values share one clause, joined by "and" only when both occur: "2 points and 1
  // value left out".
  if (!points.empty() || !values.empty()) {
    text += " \u00b7 " + points + (!points.empty() && !values.empty() ? " and " : "") + values +
            " left out (asterisks in the file)";
  }
  // Can only be above zero with a logarithmic axis, since otherwise any row with a Y is plottable.
  if (leftOut.pointsNotAboveZero > 0) {
    text += " \u00b7 " + Counted(leftOut.pointsNotAboveZero, "point", "points") +
            " at Y \u2264 0 left out (logarithmic axis)";
  }
  // Escaped once, over the whole text, because PictureStartSvg inserts the subtitle unchanged.
  return runfiles::EscapeXml(text);
}

}  // namespace

LeftOut CountLeftOut(const AveragesFile& file, const PictureOptions& options) {
  LeftOut leftOut;
  for (const ProfileRow& row : file.rows) {
    // Comes first because IsPlottable also rejects a row without Y, which would then be counted as
    // not above zero. Each row is counted under one reason only; the other gaps of a row that is
    // not drawn are not added to values.
    if (!row.values[Y]) {
      ++leftOut.points;
      continue;
    }
    if (!IsPlottable(row, options)) {
      ++leftOut.pointsNotAboveZero;
      continue;
    }
    for (const std::optional<double>& value : row.values) leftOut.values += value ? 0 : 1;
  }
  return leftOut;
}

// The presence test must stay in front, as it guards the dereference. Y = 0 passes on a linear
// axis and fails on a logarithmic one.
bool IsPlottable(const ProfileRow& row, const PictureOptions& options) {
  return row.values[Y] && (!options.logarithmicY || *row.values[Y] > 0.0);
}

bool HasPlottablePoint(const AveragesFile& file, const PictureOptions& options) {
  return std::any_of(file.rows.begin(), file.rows.end(),
                     [&](const ProfileRow& row) { return IsPlottable(row, options); });
}

std::string RenderProfilePicture(const AveragesFile& file, const PictureOptions& options) {
  std::vector<const ProfileRow*> rows = RowsByPosition(file, options);
  // Moments are products of two velocities, hence the squared factor: 12500 mm/s becomes 12.5 m/s,
  // and 40000 mm^2/s^2 becomes 0.04 m^2/s^2.
  const std::array<PlotPanel, 3> panels = {
      MakePanel({"velocity-panel", "Mean velocity U", "U (m/s)"}, U_SERIES, rows,
                MM_PER_S_TO_M_PER_S, PANEL_LEFTS[0], options),
      MakePanel({"v-velocity-panel", "Mean velocity V", "V (m/s)"}, V_SERIES, rows,
                MM_PER_S_TO_M_PER_S, PANEL_LEFTS[1], options),
      MakePanel({"moment-panel", "Second-order moments", "Moment (m\u00b2/s\u00b2)"}, MOMENT_SERIES,
                rows, MM2_PER_S2_TO_M2_PER_S2, PANEL_LEFTS[2], options),
  };

  std::string title = file.title.empty() ? "(untitled run)" : runfiles::TitleToXml(file.title);
  // Measured on the file's own title, not the XML text, where an escape takes several bytes but
  // shows as one character.
  std::string titleSize = FormatCoordinate(TitleFontSize(file.title));
  std::string svg =
      PictureStartSvg(PICTURE_HEIGHT, title, titleSize, true, Subtitle(file, options));
  for (const PlotPanel& panel : panels) AppendPanelSvg(panel, svg);
  // Closes the element that PictureStartSvg opened, so nothing may be appended after it.
  svg += "</svg>\n";
  return svg;
}

}  // namespace plot
