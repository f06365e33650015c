// The picture of several runs: a curve per run in every panel, the legend, axes that hold
// every run, and the normalized form.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "averages_text.h"
#include "plot/averages_file.h"
#include "plot/profile_picture.h"

namespace {

using plot_test::Parse;
using plot_test::SmallFileLines;

// A second run, thicker and faster than the small file's: Y to 120 mm, U to 30 m/s.
std::vector<std::string> WideRunLines() {
  std::vector<std::string> lines = SmallFileLines();
  lines[1] = "WIND TUNNEL B";
  lines[4] = "   1.0000E+00  1.5000E+04 -2.0000E+01  4.5000E+06  1.6000E+06 -1.2000E+06";
  lines[5] = "   4.0000E+01  2.7000E+04  1.0000E+01  1.5000E+06  5.0000E+05 -4.0000E+05";
  lines[6] = "   1.2000E+02  3.0000E+04  3.0000E+01  9.0000E+04  4.0000E+04 -2.0000E+03";
  return lines;
}

std::string Between(const std::string& svg, const std::string& from, const std::string& to) {
  std::size_t start = svg.find(from);
  EXPECT_NE(start, std::string::npos) << from;
  if (start == std::string::npos) return "";
  std::size_t end = svg.find(to, start + 1);
  return svg.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string PanelText(const std::string& svg, const std::string& id) {
  return Between(svg, "<g id=\"" + id + "\"", "<g id=\"");
}

struct Frame {
  double left, top, width, height;
};

Frame AxesFrame(const std::string& panel) {
  std::smatch m;
  std::regex axes(
      "class=\"axes\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
  EXPECT_TRUE(std::regex_search(panel, m, axes));
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

// Every vertex of the series' lines, in picture pixels.
std::vector<std::pair<double, double>> LinePoints(const std::string& series) {
  std::vector<std::pair<double, double>> points;
  std::regex pair("([-0-9.]+),([-0-9.]+)");
  std::string list = Between(series, "points=\"", "\"/>");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), pair); it != std::sregex_iterator();
       ++it) {
    points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  return points;
}

double TickLabelX(const std::string& panel, const std::string& label) {
  std::smatch m;
  std::regex tick(
      "<text class=\"tick-label\" x=\"([-0-9.]+)\" y=\"[-0-9.]+\" "
      "text-anchor=\"middle\">" +
      label + "</text>");
  EXPECT_TRUE(std::regex_search(panel, m, tick)) << label;
  return m.empty() ? -1.0 : std::stod(m[1]);
}

TEST(OverlayPicture, EveryPanelHoldsOneCurveOfEachRunInsideItsAxes) {
  plot::AveragesFile small = Parse(SmallFileLines());
  plot::AveragesFile wide = Parse(WideRunLines());
  std::string svg = plot::RenderOverlayPicture({{"pipe/RUN7", &small}, {"tunnel/B1", &wide}});
  EXPECT_NE(svg.find("<title>2 runs</title>"), std::string::npos);

  std::set<std::string> styles;
  for (const char* id : {"u-panel", "v-panel", "uu-panel", "vv-panel", "uv-panel"}) {
    SCOPED_TRACE(id);
    std::string panel = PanelText(svg, id);
    Frame frame = AxesFrame(panel);
    for (int run : {1, 2}) {
      std::string series =
          Between(panel, "id=\"series-run" + std::to_string(run) + "-", "</g>\n</g>");
      std::vector<std::pair<double, double>> points = LinePoints(series);
      ASSERT_EQ(points.size(), 3u) << run;
      for (const auto& [x, y] : points) {
        EXPECT_GE(x, frame.left);
        EXPECT_LE(x, frame.left + frame.width);
        EXPECT_GE(y, frame.top);
        EXPECT_LE(y, frame.top + frame.height);
      }
      std::smatch colour;
      ASSERT_TRUE(std::regex_search(series, colour, std::regex("stroke=\"(#[0-9A-F]{6})\"")));
      styles.insert(colour[1]);
    }
    EXPECT_EQ(panel.find("class=\"legend\""), std::string::npos) << "a legend in each panel";
  }
  EXPECT_EQ(styles.size(), 2u) << "both runs in the same colour";

  // The wide run's outermost point, 120 mm, is the highest point of the U panel; the small
  // run's 60 mm stands halfway up from the wall's side of the axis to it.
  std::string uPanel = PanelText(svg, "u-panel");
  auto smallU = LinePoints(Between(uPanel, "id=\"series-run1-", "</g>\n</g>"));
  auto wideU = LinePoints(Between(uPanel, "id=\"series-run2-", "</g>\n</g>"));
  EXPECT_LT(wideU.back().second, smallU.back().second);
  EXPECT_NEAR(wideU.back().first, TickLabelX(uPanel, "30"), 0.11);
  EXPECT_NEAR(smallU.back().first, TickLabelX(uPanel, "20"), 0.11);

  std::string legend = Between(svg, "<g id=\"legend\"", "</svg>");
  EXPECT_EQ(std::regex_search(legend, std::regex("legend-entry")), true);
  EXPECT_NE(legend.find(">pipe/RUN7</text>"), std::string::npos);
  EXPECT_NE(legend.find(">PIPE RUN 7</text>"), std::string::npos);
  EXPECT_NE(legend.find(">tunnel/B1</text>"), std::string::npos);
  EXPECT_NE(legend.find(">WIND TUNNEL B</text>"), std::string::npos);
  // The two entries differ in marker too, for grey print: a circle, then a square.
  std::string first = Between(legend, "legend-entry", "</g>\n</g>");
  std::string second =
      Between(legend.substr(legend.find("legend-entry") + 1), "legend-entry", "</g>\n</g>");
  EXPECT_NE(first.find("<circle"), std::string::npos);
  EXPECT_NE(second.find("<rect"), std::string::npos);
}

// The small file: Ue is its largest U, 20 m/s (no plateau), and 0.99 Ue = 19.8 m/s lies
// nine tenths of the way from Y = 10 to 60 mm, so δ99 = 55 mm and the outermost point
// stands at U/Ue = 1, Y/δ99 = 60/55.
TEST(OverlayPicture, NormalizedRunsStandAtUOverUeAgainstYOverDelta99) {
  plot::AveragesFile small = Parse(SmallFileLines());
  std::string reason;
  std::optional<plot::Normalization> by = plot::NormalizationOf(small, reason);
  ASSERT_TRUE(by) << reason;
  EXPECT_DOUBLE_EQ(by->ue, 20000.0);
  EXPECT_NEAR(by->delta99, 55.0, 1e-9);

  // A run that rises through 0.99 Ue twice (from the wall, and again after a dip) has no
  // δ99 and is left out.
  std::vector<std::string> dipping = SmallFileLines();
  dipping[4] = "   5.0000E-01  2.0000E+04 -1.5000E+01  3.5000E+06  1.4000E+06 -9.5000E+05";
  plot::AveragesFile unbracketed = Parse(dipping);
  EXPECT_FALSE(plot::NormalizationOf(unbracketed, reason));
  EXPECT_EQ(reason,
            "U rises through 0.99 Ue 2 times; the profile is not monotonic enough to "
            "bracket it");

  plot::PictureOptions options;
  options.normalized = true;
  std::string svg =
      plot::RenderOverlayPicture({{"RUN7", &small}, {"DIPPING", &unbracketed}}, options);
  EXPECT_NE(svg.find("<title>1 run</title>"), std::string::npos);
  EXPECT_EQ(svg.find("DIPPING"), std::string::npos);
  std::string uPanel = PanelText(svg, "u-panel");
  EXPECT_NE(uPanel.find(">U/Ue</text>"), std::string::npos);
  EXPECT_NE(uPanel.find(">Y/\u03b499</text>"), std::string::npos);
  options.logarithmicY = true;
  EXPECT_NE(PanelText(plot::RenderOverlayPicture({{"RUN7", &small}}, options), "u-panel")
                .find(">Y/\u03b499 (logarithmic)</text>"),
            std::string::npos);
  auto u = LinePoints(Between(uPanel, "id=\"series-run1-", "</g>\n</g>"));
  ASSERT_EQ(u.size(), 3u);
  EXPECT_NEAR(u.back().first, TickLabelX(uPanel, "1.0"), 0.11);
  EXPECT_NEAR(u.front().first, TickLabelX(uPanel, "0.6"), 0.11);

  // V/Ue is -0.75, 1 and 2.5 thousandths: shown in thousandths, as the label says.
  std::string vPanel = PanelText(svg, "v-panel");
  EXPECT_NE(vPanel.find(">V/Ue (\u00d710\u207b\u00b3)</text>"), std::string::npos);
  auto v = LinePoints(Between(vPanel, "id=\"series-run1-", "</g>\n</g>"));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[1].first, TickLabelX(vPanel, "1.0"), 0.11);
  EXPECT_NE(
      PanelText(svg, "uu-panel").find(">u\u2032u\u2032/Ue\u00b2 (\u00d710\u207b\u00b3)</text>"),
      std::string::npos);
}

TEST(OverlayPicture, ThirtyRunsKeepTheirLegendInsideThePicture) {
  plot::AveragesFile small = Parse(SmallFileLines());
  std::vector<plot::PlottedRun> runs;
  for (int i = 0; i < 30; ++i) runs.push_back({"RUN" + std::to_string(i), &small});
  std::string svg = plot::RenderOverlayPicture(runs);
  std::string legend = Between(svg, "<g id=\"legend\"", "</svg>");
  std::regex line("<line x1=\"[-0-9.]+\" y1=\"([-0-9.]+)\"[^>]*stroke=\"(#[0-9A-F]+)\"");
  std::size_t entries = 0;
  for (auto it = std::sregex_iterator(legend.begin(), legend.end(), line);
       it != std::sregex_iterator(); ++it) {
    double y = std::stod((*it)[1]);
    EXPECT_GT(y, 60.0);
    EXPECT_LT(y, 970.0);
    ++entries;
  }
  EXPECT_EQ(entries, 30u);
}

TEST(OverlayPicture, NamesThatAreNotUtf8AreShownWithReplacementCharacters) {
  plot::AveragesFile small = Parse(SmallFileLines());
  std::string svg = plot::RenderOverlayPicture(
      {{std::string("caf\xe9<&>\x1b"), &small}, {"\xc3\xa9t\xc3\xa9", &small}});
  EXPECT_NE(svg.find(">caf\uFFFD&lt;&amp;&gt;\uFFFD</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\u00e9t\u00e9</text>"), std::string::npos);
}

// A name longer than the legend holds keeps its end after an ellipsis, cut where a
// character begins; one that fits is kept whole.
TEST(OverlayPicture, LongNamesKeepTheirEndCutAtACharacter) {
  plot::AveragesFile small = Parse(SmallFileLines());
  std::string fits(44, 'a');
  std::string over = "b" + std::string(44, 'c');
  std::string accented;
  for (int i = 0; i < 25; ++i) accented += "\u00e9";
  accented += "xyz";  // 53 bytes: the last 44 begin inside an é
  std::string tail;
  for (int i = 0; i < 20; ++i) tail += "\u00e9";
  std::string svg =
      plot::RenderOverlayPicture({{fits, &small}, {over, &small}, {accented, &small}});
  EXPECT_NE(svg.find(">" + fits + "</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\u2026" + std::string(44, 'c') + "</text>"), std::string::npos);
  EXPECT_NE(svg.find(">\u2026" + tail + "xyz</text>"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("\uFFFD"), std::string::npos);
}

// Values in units that all lie below 0.01 are shown in a power of ten that the unit says.
TEST(OverlayPicture, SmallValuesInUnitsNameTheirPowerInTheUnit) {
  std::vector<std::string> lines = SmallFileLines();
  lines[4] = "   5.0000E-01  1.2000E+04 -1.5000E+00  3.5000E+06  1.4000E+06 -9.5000E+05";
  lines[5] = "   1.0000E+01  1.8000E+04  2.0000E+00  1.0000E+06  4.0000E+05 -3.0000E+05";
  lines[6] = "   6.0000E+01  2.0000E+04  5.0000E+00  7.0000E+04  3.0000E+04 -1.0000E+03";
  plot::AveragesFile slow = Parse(lines);
  std::string svg = plot::RenderOverlayPicture({{"A", &slow}, {"B", &slow}});
  std::string vPanel = PanelText(svg, "v-panel");
  EXPECT_NE(vPanel.find(">V (10\u207b\u00b3 m/s)</text>"), std::string::npos) << vPanel;
  EXPECT_NE(PanelText(svg, "u-panel").find(">U (m/s)</text>"), std::string::npos);
}

}  // namespace
