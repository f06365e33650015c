// The archive report's HTML: every text from a file escaped, each id used once.
#include "archive/checks/archive_report.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const char* AVERAGES =
    "\r\n<b>T&amp;\x94</b>\r\n    2 Y points   Freq 2.500 Hz\r\n"
    "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) \r\n"
    "   1.0000E+00  1.0000E+04  1.0000E+01  4.0000E+06  1.0000E+06  2.0000E+05\r\n"
    "   2.0000E+00  2.0000E+04  1.0000E+01  4.0000E+06  1.0000E+06  2.0000E+05\r\n";

std::vector<archive::ReportedRun> Runs() {
  std::vector<archive::ReportedRun> runs(2);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    archive::RunCheck& check = runs[i].check;
    check.run = i == 0 ? "dir/<RUN>&1" : "RUN2";
    check.description = runfiles::DescriptionReading{};
    check.description->title = "<b>T&amp;\x94</b>";
    check.description->countRead = true;
    check.description->pointCount = 2;
    check.findings.push_back({archive::Level::WARNING, "a <finding> & \"quoted\"", {}, {}});
    runs[i].averagesText = AVERAGES;
  }
  runs[1].verified =
      archive::VerifyVerdict{archive::Level::ERROR, "differs in <row> 2", "different"};
  return runs;
}

TEST(ArchiveReport, EscapesEveryTextFromAFile) {
  std::string page = archive::RenderArchiveReport(Runs(), true);
  for (const char* raw : {"<b>", "<RUN>", "<finding>", "<row>", "&amp;amp;\x94"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  for (const char* escaped :
       {"&lt;b&gt;T&amp;amp;\u00f6&lt;/b&gt;", "dir/&lt;RUN&gt;&amp;1",
        "a &lt;finding&gt; &amp; &quot;quoted&quot;", "differs in &lt;row&gt; 2", "<th>Verify</th>",
        "Verify: 0 ok, 0 with warnings, 1 with errors."}) {
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
  }
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

std::size_t Count(const std::string& text, const std::string& pattern) {
  std::regex re(pattern);
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(ArchiveReport, EachRunHasItsPictureAndEveryIdIsUsedOnce) {
  std::string page = archive::RenderArchiveReport(Runs(), false);
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  EXPECT_EQ(page.find("Verify"), std::string::npos);
  // Each run's picture, and the overlay of both at the top of their folder.
  EXPECT_EQ(Count(page, "<svg "), 3u);
  std::set<std::string> ids;
  std::regex id(" id=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator();
       ++it) {
    EXPECT_TRUE(ids.insert((*it)[1].str()).second) << "id used twice: " << (*it)[1].str();
  }
  EXPECT_TRUE(ids.count("run2-series-U"));
  EXPECT_TRUE(ids.count("folder1-series-run2-u-panel"));
  EXPECT_TRUE(ids.count("runs"));
}

// Runs of two folders: the folder with two drawable runs opens with their overlay, in
// which both stand in the legend; the other has one drawable run and no overlay.
TEST(ArchiveReport, EachFolderOpensWithAnOverlayOfItsRuns) {
  std::vector<archive::ReportedRun> runs = Runs();
  runs.push_back(runs[1]);
  runs.push_back(runs[1]);
  runs[0].folder = runs[1].folder = "lab/a";
  runs[2].folder = runs[3].folder = "lab/b";
  runs[2].check.run = "lab/b/R3";
  runs[3].check.run = "lab/b/R4";
  runs[3].averagesText.clear();
  std::string page = archive::RenderArchiveReport(runs, false);
  EXPECT_EQ(Count(page, "<section class=\"folder\""), 2u);
  std::size_t second = page.find("<section class=\"folder\" id=\"folder-2\"");
  ASSERT_NE(second, std::string::npos);
  std::string first = page.substr(0, second);
  std::string rest = page.substr(second);
  EXPECT_NE(first.find("Folder <code>lab/a</code>"), std::string::npos);
  std::size_t overlay = first.find("<div class=\"overlay\">");
  ASSERT_NE(overlay, std::string::npos);
  std::size_t runSection = first.find("<section class=\"run\"");
  ASSERT_LT(overlay, runSection);
  std::string picture = first.substr(overlay, runSection - overlay);
  EXPECT_EQ(Count(picture, "class=\"legend-entry\""), 2u);
  EXPECT_NE(picture.find(">dir/&lt;RUN&gt;&amp;1</text>"), std::string::npos);
  EXPECT_NE(picture.find(">RUN2</text>"), std::string::npos);
  EXPECT_EQ(rest.find("class=\"overlay\""), std::string::npos);
  EXPECT_EQ(Count(rest, "<section class=\"run\""), 2u);
}

}  // namespace
