// Lays out the picture of several runs: a legend of the runs and five panels.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/boundary_layer.h"
#include "plot/panel_svg.h"
#include "plot/picture_parts.h"
#include "plot/profile_picture.h"
#include "plot/svg_text.h"
#include "runfiles/xml_text.h"

namespace plot {
namespace {

// Draws several runs over each other in five panels on a grid of two rows and three columns, whose
// remaining cell holds the legend. RenderOverlayPicture turns each run into a Drawn with its
// sorted rows and the factors that bring its values to axis units or to normalized form. MakePanel
// then builds one panel per quantity from all Drawn entries, and the legend is written from the
// same entries. A run's index picks its colour, marker and dash in both places, which keeps curve
// and legend entry matched.
constexpr double PANEL_WIDTH = 320.0;
constexpr double PANEL_HEIGHT = 330.0;
constexpr double FOOT = 70.0;  // tick labels and the axis label below a panel
constexpr std::array<double, 3> COLUMN_LEFTS = {90.0, 510.0, 930.0};
constexpr std::array<double, 2> ROW_TOPS = {120.0, 560.0};
constexpr int OVERLAY_HEIGHT = 970;
constexpr std::size_t TITLE_CHARACTERS = 46;  // of a run's title in the legend
constexpr std::size_t NAME_BYTES = 44;

// Okabe and Ito's palette, yellow last as it is faint on white.
constexpr std::array<const char*, 8> PALETTE = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                                "#E69F00", "#56B4E9", "#000000", "#F0E442"};
// In grey print the curves differ by their markers and lines too; seven markers against
// eight colours repeat a pairing only after 56 runs.
constexpr std::array<const char*, 4> DASHES = {"", "7 4", "2 3", "9 3 2 3"};

// One panel's fixed properties. The flag moment selects the factor for squared velocities, so a
// wrong flag would scale the curve by the wrong power of Ue or of the unit.
struct Quantity {
  Column column;
  const char* id;
  const char* heading;
  const char* label;            // on the axis, in units
  const char* normalizedLabel;  // on the axis, normalized
  bool moment;
};

constexpr std::array<Quantity, 5> QUANTITIES = {{
    {U, "u-panel", "Mean velocity U", "U (m/s)", "U/Ue", false},
    {V, "v-panel", "Mean velocity V", "V (m/s)", "V/Ue", false},
    {UU, "uu-panel", "u\u2032u\u2032", "u\u2032u\u2032 (m\u00b2/s\u00b2)",
     "u\u2032u\u2032/Ue\u00b2", true},
    {VV, "vv-panel", "v\u2032v\u2032", "v\u2032v\u2032 (m\u00b2/s\u00b2)",
     "v\u2032v\u2032/Ue\u00b2", true},
    {UV, "uv-panel", "u\u2032v\u2032", "u\u2032v\u2032 (m\u00b2/s\u00b2)",
     "u\u2032v\u2032/Ue\u00b2", true},
}};

// Panel slots in reading order; the third slot of the first row holds the legend.
constexpr std::array<std::array<std::size_t, 2>, 5> SLOTS = {
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}};

// Holds pointers into the runs and files passed to RenderOverlayPicture, so it must not outlive
// that call. The factors multiply the file's values. Index 9 means colour 1 of eight and dash 1 of
// four, counted from 0.
struct Drawn {
  const PlottedRun* run;
  std::size_t index;  // its colour, marker and dash
  std::vector<const ProfileRow*> rows;
  double xFactorVelocity;
  double xFactorMoment;
  double yFactor;
};

// The end of a long name, cut at a character boundary, after an ellipsis: the end of a
// path tells runs apart.
std::string Shortened(std::string_view name, std::size_t bytes) {
  if (name.size() <= bytes) return std::string(name);
  // For a name of 50 bytes and a limit of 44 the cut starts at byte 6. If bytes 6 and 7 continue a
  // UTF-8 character it moves on to 8, so the result can be shorter than the limit. The ellipsis is
  // not counted in it.
  std::size_t start = name.size() - bytes;
  while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
  return "\u2026" + std::string(name.substr(start));
}

std::string TrimmedTitle(const AveragesFile& file) {
  std::string title = file.title;
  // For a title of spaces only, or an empty one, the search gives npos, and npos + 1 wraps to 0:
  // everything is erased, and the legend shows "(untitled run)".
  title.erase(title.find_last_not_of(' ') + 1);
  return title;
}

void AppendLegend(const std::vector<Drawn>& drawn, std::string& svg) {
  double left = COLUMN_LEFTS[2];
  double top = ROW_TOPS[0] - 20.0;
  double room = PANEL_HEIGHT + FOOT + 20.0;
  // Room is 330 + 70 + 20 = 420. Up to 10 runs get the full pitch of 40; 14 runs get 30 and still
  // have two lines each; 15 get 28 and share one line for name and title. The max keeps an empty
  // list from dividing by zero.
  double pitch = std::min(40.0, room / static_cast<double>(std::max<std::size_t>(drawn.size(), 1)));
  bool twoLines = pitch >= 30.0;
  // On one line the text shrinks with the pitch: 28 gives 20.2, held to 12, while 60 runs have a
  // pitch of 7 and would give 5.0, raised to 7. Beyond that point the entries overlap rather than
  // become smaller.
  double nameSize = twoLines ? 13.0 : std::clamp(pitch * 0.72, 7.0, 12.0);
  svg += "<g id=\"legend\" class=\"legend\" fill=\"#222222\">\n";
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const Drawn& d = drawn[i];
    double y = top + pitch * (static_cast<double>(i) + 0.5);
    const char* colour = RunColour(d.index);
    std::string dash = DASHES[d.index % DASHES.size()];
    svg += "<g class=\"legend-entry\">\n<line x1=\"" + FormatCoordinate(left) + "\" y1=\"" +
           FormatCoordinate(y) + "\" x2=\"" + FormatCoordinate(left + 30.0) + "\" y2=\"" +
           FormatCoordinate(y) + "\" stroke=\"" + colour + "\" stroke-width=\"1.8\"" +
           (dash.empty() ? "" : " stroke-dasharray=\"" + dash + "\"") + "/>\n";
    svg += "<g fill=\"" + std::string(colour) + "\">\n" +
           MarkerSvg(static_cast<Marker>(d.index % MARKER_COUNT), 8.0, left + 15.0, y) + "</g>\n";
    // Shortened before it is converted to XML, so the cut cannot fall inside an escape sequence.
    std::string name = runfiles::NameToXml(Shortened(d.run->name, NAME_BYTES));
    std::string title = TrimmedTitle(*d.run->file);
    // The title is cut while still in code page 437, where one byte is one character, so 46 bytes
    // are 46 characters and none is split.
    std::string shownTitle = title.empty()
                                 ? "(untitled run)"
                                 : runfiles::TitleToXml(title.substr(0, TITLE_CHARACTERS)) +
                                       (title.size() > TITLE_CHARACTERS ? "\u2026" : "");
    double textLeft = left + 38.0;
    if (twoLines) {
      svg += "<text class=\"legend-name\" x=\"" + FormatCoordinate(textLeft) + "\" y=\"" +
             FormatCoordinate(y - 2.0) + "\" font-size=\"13\" font-weight=\"bold\">" + name +
             "</text>\n";
      svg += "<text class=\"legend-title\" x=\"" + FormatCoordinate(textLeft) + "\" y=\"" +
             FormatCoordinate(y + 12.0) + "\" font-size=\"11\" fill=\"#555555\" " +
             "xml:space=\"preserve\">" + shownTitle + "</text>\n";
    } else {
      // A third of the font size below the entry's centre line puts the text roughly level with
      // the line and marker beside it.
      svg += "<text class=\"legend-name\" x=\"" + FormatCoordinate(textLeft) + "\" y=\"" +
             FormatCoordinate(y + nameSize / 3.0) + "\" font-size=\"" + FormatCoordinate(nameSize) +
             "\"><tspan font-weight=\"bold\">" + name +
             "</tspan><tspan class=\"legend-title\" fill=\"#555555\" xml:space=\"preserve\"> " +
             shownTitle + "</tspan></text>\n";
    }
    svg += "</g>\n";
  }
  svg += "</g>\n";
}

// "10⁻ᵏ" with superscript digits.
std::string PowerOfTenBelowOne(int k) {
  static constexpr std::array<const char*, 10> SUPERSCRIPTS = {
      "\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
      "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string digits;
  // Each digit indexes the table, so k must not be negative, as a minus sign would fall outside
  // it. The caller passes 3 or more.
  for (char c : std::to_string(k)) digits += SUPERSCRIPTS[static_cast<std::size_t>(c - '0')];
  return "10\u207b" + digits;
}

// Values that all lie below 0.01 in size, as normalized moments do, would get tick labels
// in powers of ten of differing lengths; they are shown in units of 10^-k instead, which
// the axis label says.
void ScaleSmallValues(PlotPanel& panel) {
  double largest = 0.0;
  for (const SeriesData& series : panel.series) {
    for (const std::vector<DataPoint>& segment : series.segments) {
      for (const DataPoint& point : segment) largest = std::max(largest, std::abs(point.x));
    }
  }
  // Leaves when there are no points or all are zero, as the logarithm below has no finite value at
  // 0.
  if (!(largest > 0.0) || largest >= 0.01) return;
  // A largest value of 0.0035 has the logarithm -2.46, floored to -3, so k is 3 and the value
  // becomes 3.5. Rounding down brings the largest value to at least 1 and below 10.
  int k = -static_cast<int>(std::floor(std::log10(largest)));
  double factor = std::pow(10.0, k);
  for (SeriesData& series : panel.series) {
    for (std::vector<DataPoint>& segment : series.segments) {
      for (DataPoint& point : segment) point.x *= factor;
    }
  }
  // "U (10⁻³ m/s)" for a label with units, "V/Ue (×10⁻³)" for one without.
  std::string power = PowerOfTenBelowOne(k);
  std::size_t units = panel.xLabel.rfind(" (");
  if (units != std::string::npos && panel.xLabel.back() == ')') {
    panel.xLabel.insert(units + 2, power + " ");
  } else {
    panel.xLabel += " (\u00d7" + power + ")";
  }
}

PlotPanel MakePanel(const Quantity& quantity, std::size_t slot, const std::vector<Drawn>& drawn,
                    const PictureOptions& options) {
  PlotPanel panel;
  panel.id = quantity.id;
  panel.heading = quantity.heading;
  panel.xLabel = options.normalized ? quantity.normalizedLabel : quantity.label;
  if (options.normalized) {
    panel.yLabel = options.logarithmicY ? "Y/\u03b499 (logarithmic)" : "Y/\u03b499";
  } else {
    panel.yLabel = options.logarithmicY ? "Y (mm, logarithmic)" : "Y (mm)";
  }
  panel.left = COLUMN_LEFTS[SLOTS[slot][1]];
  panel.top = ROW_TOPS[SLOTS[slot][0]];
  panel.width = PANEL_WIDTH;
  panel.height = PANEL_HEIGHT;
  panel.legend = false;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  std::size_t mostPoints = 0;
  for (const Drawn& d : drawn) {
    // The id joins run and panel, as in "run3-u-panel", because every run appears in all five
    // panels and ids must be unique in the document.
    SeriesData style{"run" + std::to_string(d.index + 1) + "-" + quantity.id,
                     d.run->name,
                     RunColour(d.index),
                     static_cast<Marker>(d.index % MARKER_COUNT),
                     DASHES[d.index % DASHES.size()],
                     {}};
    double factor = quantity.moment ? d.xFactorMoment : d.xFactorVelocity;
    panel.series.push_back(MakeSeries(style, d.rows, quantity.column, factor, d.yFactor));
    // Takes the first and last row as the extremes, which needs rows in rising order of Y, each
    // with a Y, and at least one of them. RenderOverlayPicture drops runs without rows beforehand.
    low = std::min(low, *d.rows.front()->values[Y] * d.yFactor);
    high = std::max(high, *d.rows.back()->values[Y] * d.yFactor);
    mostPoints = std::max(mostPoints, d.rows.size());
  }
  // Has to come after the last series is added and before the X scale is made: all curves of a
  // panel share one power of ten, and the scale must be taken from the values as drawn.
  ScaleSmallValues(panel);
  panel.xScale = ScaleOfSeries(panel.series);
  panel.yScale = ScaleOfPositions(low, high, options);
  // The run with the most points sets the markers for all curves, so that they look alike within a
  // panel.
  panel.markers = ChooseMarkerLayout(mostPoints, PANEL_HEIGHT);
  return panel;
}

}  // namespace

// Wraps around after eight runs: run 8 has the colour of run 0 again.
const char* RunColour(std::size_t run) { return PALETTE[run % PALETTE.size()]; }

// Uses only rows that have both Y and U, sorts them, and finds Ue first because delta99 is
// measured against it. The reason is written only when nothing is returned.
std::optional<Normalization> NormalizationOf(const AveragesFile& file, std::string& reason) {
  std::vector<analysis::ProfilePoint> points;
  for (const ProfileRow& row : file.rows) {
    if (row.values[Y] && row.values[U]) points.push_back({*row.values[Y], *row.values[U]});
  }
  if (points.empty()) {
    reason = "no point with both Y and U";
    return std::nullopt;
  }
  points = analysis::SortedByY(std::move(points));
  analysis::FreeStream stream = analysis::FindFreeStream(points);
  analysis::EdgeThickness edge = analysis::FindDelta99(points, stream.ue, true);
  // A thickness of 0 is refused because the caller divides by it; written as a negated comparison,
  // the test refuses a NaN as well.
  if (!edge.delta99 || !(*edge.delta99 > 0.0)) {
    reason = edge.delta99 ? "\u03b499 is 0" : edge.note;
    return std::nullopt;
  }
  return Normalization{stream.ue, *edge.delta99};
}

std::string RenderOverlayPicture(const std::vector<PlottedRun>& runs,
                                 const PictureOptions& options) {
  std::vector<Drawn> drawn;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The index is the place in runs, not in drawn, so a run skipped below does not shift the
    // colours of those after it. The factors start as plain unit conversions, with Y left in mm.
    Drawn d{&runs[i],
            i,
            RowsByPosition(*runs[i].file, options),
            MM_PER_S_TO_M_PER_S,
            MM2_PER_S2_TO_M2_PER_S2,
            1.0};
    if (d.rows.empty()) continue;
    if (options.normalized) {
      std::string reason;
      std::optional<Normalization> by = NormalizationOf(*runs[i].file, reason);
      if (!by) continue;
      // These replace the unit conversions instead of adding to them, since Ue and delta99 are in
      // the file's own units. With Ue = 10000 mm/s, a U of 5000 becomes 0.5 and a moment of
      // 1000000 mm^2/s^2 becomes 0.01.
      d.xFactorVelocity = 1.0 / by->ue;
      d.xFactorMoment = 1.0 / (by->ue * by->ue);
      d.yFactor = 1.0 / by->delta99;
    }
    drawn.push_back(std::move(d));
  }

  std::string heading = std::to_string(drawn.size()) + (drawn.size() == 1 ? " run" : " runs");
  std::string subtitle = options.normalized
                             ? "U/Ue against Y/\u03b499 \u00b7 Ue the free-stream velocity, "
                               "\u03b499 where U reaches 0.99 Ue"
                             : "U, V and the moments against Y";
  std::string svg =
      PictureStartSvg(OVERLAY_HEIGHT, heading, "18", false, runfiles::EscapeXml(subtitle));
  for (std::size_t q = 0; q < QUANTITIES.size(); ++q) {
    // The place in QUANTITIES is also the slot, so reordering that table moves the panels; SLOTS
    // needs an entry for each quantity.
    AppendPanelSvg(MakePanel(QUANTITIES[q], q, drawn, options), svg);
  }
  AppendLegend(drawn, svg);
  svg += "</svg>\n";
  return svg;
}

}  // namespace plot
