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
  runs[1].verified = archive::VerifyVerdict{archive::Level::ERROR, "differs in <row> 2"};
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

TEST(ArchiveReport, EachRunHasItsPictureAndEveryIdIsUsedOnce) {
  std::string page = archive::RenderArchiveReport(Runs(), false);
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  EXPECT_EQ(page.find("Verify"), std::string::npos);
  std::regex svg("<svg ");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(page.begin(), page.end(), svg), std::sregex_iterator()),
      2);
  std::set<std::string> ids;
  std::regex id(" id=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator();
       ++it) {
    EXPECT_TRUE(ids.insert((*it)[1].str()).second) << "id used twice: " << (*it)[1].str();
  }
  EXPECT_TRUE(ids.count("run2-series-U"));
  EXPECT_TRUE(ids.count("runs"));
}

}  // namespace
