// The SVG picture: its parts, its units, where the data land, and awkward inputs.
#include "plot/profile_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "averages_text.h"
#include "plot/averages_file.h"

namespace {

using plot_test::JoinLines;
using plot_test::SmallFileLines;

plot::AveragesFile Parse(const std::vector<std::string>& lines) {
  plot::ParseResult result = plot::ParseAverages(JoinLines(lines));
  EXPECT_FALSE(result.error) << result.error->message;
  return result.file;
}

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
  std::regex pattern("<text class=\"tick-label\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>" + label +
                     "</text>");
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
  EXPECT_NE(svg.find("width=\"1000\" height=\"600\""), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find("<title>PIPE RUN 7</title>"), std::string::npos);
  EXPECT_NE(svg.find(">PIPE RUN 7</text>"), std::string::npos);
  EXPECT_NE(svg.find("3 traverse points \u00b7 sampling frequency 2.500 Hz"), std::string::npos);

  std::string velocity = PanelText(svg, "velocity-panel");
  std::string moments = PanelText(svg, "moment-panel");
  struct Expected {
    const std::string* panel;
    std::vector<std::string> parts;
  };
  const std::vector<Expected> expectations = {
      {&velocity,
       {"Mean velocity", "class=\"axes\"", "class=\"ticks\"", ">Velocity (m/s)</text>",
        ">Y (mm)</text>", "id=\"series-U\"", "id=\"series-V\"", "class=\"legend\"",
        "class=\"legend-label\" x=", ">U</text>", ">V</text>"}},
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
      {"bytes beyond ASCII and controls", std::string("T\x82R\x01N\x7f") + "\tX",
       "T\uFFFDR\uFFFDN\uFFFD X"},
      {"blank title", "", "(untitled run)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = SmallFileLines();
    lines[1] = c.title;
    std::string svg = plot::RenderProfilePicture(Parse(lines));
    EXPECT_NE(svg.find("<title>" + c.shown + "</title>"), std::string::npos);
    EXPECT_NE(svg.find(">" + c.shown + "</text>"), std::string::npos);
    for (unsigned char ch : svg) {
      EXPECT_TRUE(ch >= 0x20 || ch == '\n') << "control byte " << int(ch);
    }
  }
}

TEST(ProfilePicture, LongTitleGetsASmallerFont) {
  std::vector<std::string> lines = SmallFileLines();
  std::string svg = plot::RenderProfilePicture(Parse(lines));
  EXPECT_NE(svg.find("id=\"title\" x=\"500\" y=\"34\" text-anchor=\"middle\" font-size=\"18\""),
            std::string::npos);
  lines[1] = std::string(80, 'W');
  svg = plot::RenderProfilePicture(Parse(lines));
  std::smatch match;
  ASSERT_TRUE(
      std::regex_search(svg, match, std::regex("id=\"title\"[^>]*font-size=\"([0-9.]+)\"")));
  EXPECT_LT(std::stod(match[1].str()), 12.0);
}

}  // namespace
