// The SVG picture: its parts, its units, where the data land, and awkward inputs.
#include "plot/profile_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "averages_text.h"
#include "plot/averages_file.h"
#include "plot/picture_parts.h"

namespace {

using plot_test::Parse;
using plot_test::SmallFileLines;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A panel runs from its group to the next panel's group or to the end.
std::string PanelText(const std::string& svg, const std::string& id) {
  std::size_t start = svg.find("<g id=\"" + id + "\"");
  EXPECT_NE(start, std::string::npos) << id;
  if (start == std::string::npos) return "";
  std::size_t end = svg.find("<g id=\"", start + 1);
  return svg.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A series group holds its lines and a group of markers, nothing else.
std::string SeriesText(const std::string& svg, const std::string& id) {
  std::size_t start = svg.find("id=\"series-" + id + "\"");
  EXPECT_NE(start, std::string::npos) << id;
  if (start == std::string::npos) return "";
  return svg.substr(start, svg.find("</g>\n</g>", start) - start);
}

// The x (or y) at which a tick label with this text stands.
double TickLabelPosition(const std::string& panel, const std::string& label, char axis) {
  // Labels of the vertical axis are right-aligned, those of the horizontal one centred.
  std::string anchor = axis == 'x' ? "middle" : "end";
  std::regex pattern("<text class=\"tick-label\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" text-anchor=\"" +
                     anchor + "\">" + label + "</text>");
  std::smatch match;
  if (!std::regex_search(panel, match, pattern)) {
    ADD_FAILURE() << "no tick label " << label;
    return -1.0;
  }
  return std::stod(match[axis == 'x' ? 1 : 2].str());
}

std::vector<std::pair<double, double>> MarkerCentres(const std::string& series) {
  std::vector<std::pair<double, double>> centres;
  std::regex circle("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\"");
  for (auto it = std::sregex_iterator(series.begin(), series.end(), circle);
       it != std::sregex_iterator(); ++it) {
    centres.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
  }
  return centres;
}

TEST(ProfilePicture, HasTitleBothPanelsAxesTicksLabelsAndLegends) {
  std::string svg = plot::RenderProfilePicture(Parse(SmallFileLines()));
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(svg.find("width=\"1280\" height=\"600\""), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find("<title>PIPE RUN 7</title>"), std::string::npos);
  EXPECT_NE(svg.find(">PIPE RUN 7</text>"), std::string::npos);
  EXPECT_NE(svg.find("3 traverse points \u00b7 sampling frequency 2.500 Hz"), std::string::npos);

  std::string velocity = PanelText(svg, "velocity-panel");
  std::string vVelocity = PanelText(svg, "v-velocity-panel");
  std::string moments = PanelText(svg, "moment-panel");
  struct Expected {
    const std::string* panel;
    std::vector<std::string> parts;
  };
  const std::vector<Expected> expectations = {
      {&velocity,
       {"Mean velocity U", "class=\"axes\"", "class=\"ticks\"", ">U (m/s)</text>", ">Y (mm)</text>",
        "id=\"series-U\"", "class=\"legend\"", "class=\"legend-label\" x=", ">U</text>"}},
      {&vVelocity,
       {"Mean velocity V", "class=\"axes\"", "class=\"ticks\"", ">V (m/s)</text>", ">Y (mm)</text>",
        "id=\"series-V\"", "class=\"legend\"", ">V</text>"}},
      {&moments,
       {"Second-order moments", "class=\"axes\"", "class=\"ticks\"",
        ">Moment (m\u00b2/s\u00b2)</text>", ">Y (mm)</text>", "id=\"series-uu\"",
        "id=\"series-vv\"", "id=\"series-uv\"", ">u\u2032u\u2032</text>", ">v\u2032v\u2032</text>",
        ">u\u2032v\u2032</text>"}},
  };
  for (const Expected& e : expectations) {
    for (const std::string& part : e.parts) {
      EXPECT_NE(e.panel->find(part), std::string::npos) << "missing " << part;
    }
    EXPECT_GE(Count(*e.panel, "class=\"tick-label\""), 6u);
  }
}

// The data are drawn in m/s against mm: the marker of U = 20000 mm/s at Y = 60 mm stands
// exactly at the "20" tick of the velocity axis and the "60" tick of the Y axis.
TEST(ProfilePicture, MarkersStandAtTheirValuesOnTheAxes) {
  std::string svg = plot::RenderProfilePicture(Parse(SmallFileLines()));
  std::string velocity = PanelText(svg, "velocity-panel");
  std::vector<std::pair<double, double>> u = MarkerCentres(SeriesText(velocity, "U"));
  ASSERT_EQ(u.size(), 3u);
  EXPECT_NEAR(u[2].first, TickLabelPosition(velocity, "20", 'x'), 0.11);
  EXPECT_NEAR(u[2].second, TickLabelPosition(velocity, "60", 'y') - 4.0, 0.11);
  EXPECT_EQ(velocity.find(">20000<"), std::string::npos);

  // u'u' of 1.0E+06 mm.mm/s/s is 1 m^2/s^2.
  std::string moments = PanelText(svg, "moment-panel");
  std::vector<std::pair<double, double>> uu = MarkerCentres(SeriesText(moments, "uu"));
  ASSERT_EQ(uu.size(), 3u);
  EXPECT_NEAR(uu[1].first, TickLabelPosition(moments, "1", 'x'), 0.11);
}

TEST(ProfilePicture, CurvesRunInOrderOfPositionWhateverTheFileOrder) {
  std::vector<std::string> lines = SmallFileLines();
  std::swap(lines[4], lines[6]);
  std::string svg = plot::RenderProfilePicture(Parse(lines));
  std::smatch match;
  std::string series = SeriesText(svg, "U");
  ASSERT_TRUE(std::regex_search(series, match, std::regex("points=\"([^\"]*)\"")));
  std::regex pair("([-0-9.]+),([-0-9.]+)");
  std::string points = match[1].str();
  std::vector<double> ys;
  for (auto it = std::sregex_iterator(points.begin(), points.end(), pair);
       it != std::sregex_iterator(); ++it) {
    ys.push_back(std::stod((*it)[2].str()));
  }
  ASSERT_EQ(ys.size(), 3u);
  EXPECT_GT(ys[0], ys[1]);  // larger Y is higher up, so smaller in picture coordinates
  EXPECT_GT(ys[1], ys[2]);
}

TEST(ProfilePicture, MissingValuesAreLeftOutAndBreakTheCurve) {
  std::vector<std::string> lines = SmallFileLines();
  lines[5] = "   1.0000E+01  1.8000E+04************  1.0000E+06  4.0000E+05 -3.0000E+05";
  std::string svg = plot::RenderProfilePicture(Parse(lines));
  std::string u = SeriesText(svg, "U");
  std::string v = SeriesText(svg, "V");
  EXPECT_EQ(Count(u, "<polyline"), 1u);
  EXPECT_EQ(Count(u, "<circle"), 3u);
  EXPECT_EQ(Count(v, "<polyline"), 0u);  // two lone points, no line across the gap
  EXPECT_EQ(Count(v, "<rect"), 2u);
  EXPECT_NE(svg.find("\u00b7 1 value left out (asterisks in the file)"), std::string::npos);

  // Without a position the whole point goes.
  lines[5] = " ************  1.8000E+04  2.0000E+01  1.0000E+06  4.0000E+05 -3.0000E+05";
  svg = plot::RenderProfilePicture(Parse(lines));
  EXPECT_EQ(Count(SeriesText(svg, "U"), "<circle"), 2u);
  EXPECT_EQ(Count(SeriesText(svg, "uv"), "<path"), 2u);
  EXPECT_NE(svg.find("\u00b7 1 point left out (asterisks in the file)"), std::string::npos);

  lines[4] = "   5.0000E-01  1.2000E+04 -1.5000E+01" + std::string(36, '*');
  svg = plot::RenderProfilePicture(Parse(lines));
  EXPECT_NE(svg.find("1 point and 3 values left out"), std::string::npos);
}

TEST(ProfilePicture, FrequencyShownAsAsterisksIsSaidSo) {
  std::vector<std::string> lines = SmallFileLines();
  lines[2] = "    3 Y points   Freq ***** Hz";
  std::string svg = plot::RenderProfilePicture(Parse(lines));
  EXPECT_NE(svg.find("sampling frequency not shown (the file has *****)"), std::string::npos);
}

TEST(ProfilePicture, TitleIsEscapedAndUnknownBytesReplaced) {
  struct Case {
    const char* name;
    std::string title;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"markup characters", "A<B & \"C\" > 'D'", "A&lt;B &amp; &quot;C&quot; &gt; &apos;D&apos;"},
      {"code page 437 letters, controls", std::string("T\x82R\x01N\x7f") + "\tX",
       "T\u00e9R\uFFFDN\uFFFD X"},
      {"code page 437 signs",
       "20\xf8"
       "C \xe6m \xf1\xfd",
       "20\u00b0C \u00b5m \u00b1\u00b2"},
      {"blank title", "", "(untitled run)"},
      {"runs of blanks, which the picture keeps", "GAP   IN  TITLE", "GAP   IN  TITLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = SmallFileLines();
    lines[1] = c.title;
    std::string svg = plot::RenderProfilePicture(Parse(lines));
    EXPECT_NE(svg.find("<title>" + c.shown + "</title>"), std::string::npos);
    EXPECT_NE(svg.find(" xml:space=\"preserve\">" + c.shown + "</text>"), std::string::npos);
    for (const char character : svg) {
      const auto ch = static_cast<unsigned char>(character);
      EXPECT_TRUE(ch >= 0x20 || ch == '\n') << "control byte " << int(ch);
    }
  }
}

TEST(ProfilePicture, LongTitleGetsASmallerFont) {
  std::vector<std::string> lines = SmallFileLines();
  std::string svg = plot::RenderProfilePicture(Parse(lines));
  EXPECT_NE(svg.find("id=\"title\" x=\"640\" y=\"34\" text-anchor=\"middle\" font-size=\"18\""),
            std::string::npos);
  lines[1] = std::string(80, 'W');
  svg = plot::RenderProfilePicture(Parse(lines));
  std::smatch match;
  ASSERT_TRUE(
      std::regex_search(svg, match, std::regex("id=\"title\"[^>]*font-size=\"([0-9.]+)\"")));
  EXPECT_LT(std::stod(match[1].str()), 15.0);
}

// The frame of a panel's plot area: left, top, width, height.
std::array<double, 4> PlotArea(const std::string& panel) {
  std::smatch match;
  std::regex frame(
      "<rect class=\"axes\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" "
      "height=\"([0-9.]+)\"");
  if (!std::regex_search(panel, match, frame)) {
    ADD_FAILURE() << "no plot area";
    return {};
  }
  return {std::stod(match[1].str()), std::stod(match[2].str()), std::stod(match[3].str()),
          std::stod(match[4].str())};
}

std::vector<double> MarkerXs(const std::string& series, const std::string& pattern) {
  std::vector<double> xs;
  std::regex marker(pattern);
  for (auto it = std::sregex_iterator(series.begin(), series.end(), marker);
       it != std::sregex_iterator(); ++it) {
    xs.push_back(std::stod((*it)[1].str()));
  }
  return xs;
}

// A file of n points along a boundary layer, with V a thousandth of U.
std::vector<std::string> ManyPointLines(int n) {
  std::vector<std::string> lines = SmallFileLines();
  lines.resize(4);
  char count[8];
  std::snprintf(count, sizeof count, "%5d", n);
  lines[2] = std::string(count) + " Y points   Freq 2.500 Hz";
  for (int i = 0; i < n; ++i) {
    double y = 0.5 + 60.0 * i / n;
    double u = 20000.0 * std::pow(y / 60.5, 1.0 / 7.0);
    char row[96];
    std::snprintf(row, sizeof row, " %12.4E%12.4E%12.4E%12.4E%12.4E%12.4E", y, u, u / 1000.0,
                  1e6 / y, 4e5 / y, -3e5 / y);
    lines.emplace_back(row);
  }
  return lines;
}

// V of -0.015 to 0.05 m/s beside U of 12 to 20 m/s: V's own axis spreads its markers over
// the panel instead of flattening them at zero.
TEST(ProfilePicture, VHasAnAxisOfItsOwnThatCoversItsValues) {
  std::string svg = plot::RenderProfilePicture(Parse(SmallFileLines()));
  std::string vPanel = PanelText(svg, "v-velocity-panel");
  std::array<double, 4> area = PlotArea(vPanel);
  std::vector<double> xs = MarkerXs(SeriesText(vPanel, "V"), "<rect x=\"([-0-9.]+)\"");
  ASSERT_EQ(xs.size(), 3u);
  for (double& x : xs) x += 3.5;  // from the square's corner to its centre
  for (double x : xs) {
    EXPECT_GE(x, area[0]);
    EXPECT_LE(x, area[0] + area[2]);
  }
  auto [low, high] = std::minmax_element(xs.begin(), xs.end());
  EXPECT_GT(*high - *low, area[2] / 2.0) << "V is squeezed into a small part of its axis";
  // The 0.05 m/s of the last point stands at its tick label.
  EXPECT_NEAR(xs[2], TickLabelPosition(vPanel, "0.05", 'x'), 0.11);
  EXPECT_EQ(PanelText(svg, "velocity-panel").find("series-V"), std::string::npos);
}

TEST(ProfilePicture, MarkerSizeAndSpacingFollowThePointCount) {
  struct Seen {
    double radius;
    std::size_t markers;
  };
  std::vector<Seen> seen;
  for (int n : {3, 20, 60, 200, 999}) {
    SCOPED_TRACE(n);
    std::string svg = plot::RenderProfilePicture(Parse(ManyPointLines(n)));
    std::string u = SeriesText(svg, "U");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(u, match, std::regex("<circle [^>]* r=\"([0-9.]+)\"")));
    seen.push_back({std::stod(match[1].str()), Count(u, "<circle")});
    // The curve itself keeps every point. (No regular expression here: the standard
    // library's recursive matcher runs out of stack on an attribute this long.)
    std::size_t points = u.find("points=\"");
    ASSERT_NE(points, std::string::npos);
    std::string list = u.substr(points + 8, u.find('"', points + 8) - points - 8);
    EXPECT_EQ(Count(list, ","), static_cast<std::size_t>(n));
  }
  EXPECT_DOUBLE_EQ(seen[0].radius, 3.5);
  EXPECT_EQ(seen[0].markers, 3u);
  EXPECT_DOUBLE_EQ(seen[1].radius, 3.5);
  EXPECT_EQ(seen[1].markers, 20u);
  for (std::size_t i = 2; i < seen.size(); ++i) {
    EXPECT_LE(seen[i].radius, seen[i - 1].radius) << i;
    EXPECT_LT(seen[i].markers, 100u) << i;
  }
  EXPECT_LT(seen[2].radius, 3.5);
  EXPECT_GE(seen.back().radius, 1.5) << "markers too small to see";
  // Spread along the whole curve: 999 points still show dozens of markers, not a blob.
  EXPECT_GE(seen.back().markers, 30u);
  // Markers of the 999 points do not overlap along Y.
  std::string u = SeriesText(plot::RenderProfilePicture(Parse(ManyPointLines(999))), "U");
  std::vector<std::pair<double, double>> centres = MarkerCentres(u);
  for (std::size_t i = 1; i < centres.size(); ++i) {
    EXPECT_GE(centres[i - 1].second - centres[i].second, 2.0 * seen.back().radius) << i;
  }
}

// Up to 20 points every point is marked on a full-width curve; from 21 they thin out.
TEST(ProfilePicture, CurveWidthAndMarkersChangeJustAfterTwentyPoints) {
  struct Case {
    int points;
    std::string strokeWidth;
    std::string radius;
  };
  const std::vector<Case> cases = {{20, "1.8", "3.5"}, {21, "1.5", "3.4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    std::string u = SeriesText(plot::RenderProfilePicture(Parse(ManyPointLines(c.points))), "U");
    std::smatch match;
    ASSERT_TRUE(
        std::regex_search(u, match, std::regex("<polyline [^>]* stroke-width=\"([0-9.]+)\"")));
    EXPECT_EQ(match[1].str(), c.strokeWidth);
    ASSERT_TRUE(std::regex_search(u, match, std::regex("<circle [^>]* r=\"([0-9.]+)\"")));
    EXPECT_EQ(match[1].str(), c.radius);
  }
}

TEST(ProfilePicture, LonePointsKeepTheirMarkersWhenMarkersThinOut) {
  // 200 points thin the markers out to one in a few; V is left out everywhere but at ten
  // rows apart from each other, so it is ten lone points in a row along its curve.
  std::vector<std::string> lines = ManyPointLines(200);
  constexpr std::size_t FIRST_ROW = 4;
  for (std::size_t row = 0; row < 200; ++row) {
    const bool lone = row >= 50 && row < 70 && row % 2 == 0;
    if (!lone) lines[FIRST_ROW + row].replace(25, 12, std::string(12, '*'));
  }
  const std::string svg = plot::RenderProfilePicture(Parse(lines));
  EXPECT_LT(Count(SeriesText(svg, "U"), "<circle"), 200u) << "markers did not thin out";
  const std::string v = SeriesText(svg, "V");
  EXPECT_EQ(Count(v, "<polyline"), 0u);
  EXPECT_EQ(Count(v, "<rect"), 10u);
}

TEST(ProfilePicture, LogarithmicYPlacesPointsByTheirLogarithm) {
  std::vector<std::string> lines = SmallFileLines();
  lines[4].replace(1, 12, "  0.0000E+00");
  lines[5].replace(1, 12, "  1.0000E+00");
  lines[6].replace(1, 12, "  1.0000E+02");
  plot::PictureOptions logarithmic;
  logarithmic.logarithmicY = true;
  std::string svg = plot::RenderProfilePicture(Parse(lines), logarithmic);
  std::string velocity = PanelText(svg, "velocity-panel");
  std::vector<std::pair<double, double>> u = MarkerCentres(SeriesText(velocity, "U"));
  ASSERT_EQ(u.size(), 2u);  // the point at Y = 0 is left out
  EXPECT_NEAR(u[0].second, TickLabelPosition(velocity, "1", 'y') - 4.0, 0.11);
  EXPECT_NEAR(u[1].second, TickLabelPosition(velocity, "100", 'y') - 4.0, 0.11);
  // 10 lies halfway between 1 and 100.
  double ten = TickLabelPosition(velocity, "10", 'y') - 4.0;
  EXPECT_NEAR(ten, (u[0].second + u[1].second) / 2.0, 0.2);
  EXPECT_NE(velocity.find(">Y (mm, logarithmic)</text>"), std::string::npos);
  EXPECT_NE(svg.find("\u00b7 1 point at Y \u2264 0 left out (logarithmic axis)"),
            std::string::npos);
}

// The title's size from a generous width per kind of letter, between 10 and 18 px.
TEST(PictureParts, TheTitleShrinksToFitByTheWidthOfItsLetters) {
  struct Case {
    std::string title;
    double size;
  };
  const double room = plot::PICTURE_WIDTH - 40.0;
  const std::vector<Case> cases = {
      {"", 18.0},
      {std::string(80, 'M'), room / 88.0},
      {std::string(120, 'A'), room / 100.8},
      {std::string(130, 'a'), room / 93.6},
      {std::string(80, 'M') + std::string(60, ' '), room / 109.6},
      {std::string(80, 'M') + std::string(30, '-'), room / 112.0},
      {std::string(200, 'M'), 10.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(plot::TitleFontSize(c.title), c.size, 1e-9) << c.title;
  }
}

// The horizontal axis always takes in zero; a logarithmic Y needs positions above zero.
TEST(PictureParts, AxesTakeInZeroAndLogarithmicOnlyAboveIt) {
  plot::SeriesData series;
  series.segments = {{{5.0, 1.0}, {10.0, 2.0}}};
  plot::AxisScale x = plot::ScaleOfSeries({series});
  EXPECT_LE(x.low, 0.0);
  EXPECT_GE(x.high, 10.0);
  series.segments = {{{-10.0, 1.0}, {-5.0, 2.0}}};
  plot::AxisScale negative = plot::ScaleOfSeries({series});
  EXPECT_LE(negative.low, -10.0);
  EXPECT_GE(negative.high, 0.0);
  plot::PictureOptions options;
  options.logarithmicY = true;
  EXPECT_TRUE(plot::ScaleOfPositions(1.0, 100.0, options).logarithmic);
  EXPECT_FALSE(plot::ScaleOfPositions(0.0, 100.0, options).logarithmic);
  options.logarithmicY = false;
  EXPECT_FALSE(plot::ScaleOfPositions(1.0, 100.0, options).logarithmic);
}

}  // namespace
