// The archive report's HTML: every text from a file escaped, each id used once.
#include "archive/checks/archive_report.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Renders archive reports from runs built in memory and searches the resulting HTML for exact
// fragments. Runs() gives two runs whose names, titles and findings hold markup, for the tests of
// escaping, ids and folder overlays; ManyRuns() gives 401 runs with cyclic levels and verdicts,
// for the tests of the index and its pages. The expected counts, widths and page bounds follow
// from those cycles, so a change to either builder changes the numbers in the tests.
const char* AVERAGES =
    "\r\n<b>T&amp;\x94</b>\r\n    2 Y points   Freq 2.500 Hz\r\n"
    "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) \r\n"
    "   1.0000E+00  1.0000E+04  1.0000E+01  4.0000E+06  1.0000E+06  2.0000E+05\r\n"
    "   2.0000E+00  2.0000E+04  1.0000E+01  4.0000E+06  1.0000E+06  2.0000E+05\r\n";

// Both runs carry the same title, finding and averages, but only the second has a verdict. The
// point count of 2 agrees with the two rows of AVERAGES.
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
  // None of these may occur anywhere in the page, so the report's own markup cannot use <b>
  // either. The last one catches the title's byte 0x94 passed through unconverted.
  for (const char* raw : {"<b>", "<RUN>", "<finding>", "<row>", "&amp;amp;\x94"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  // The title's "&amp;" is plain text from a file, so its ampersand is escaped again, giving
  // "&amp;amp;". Byte 0x94 is ö in code page 437. One run of the two has a verdict, an error,
  // hence 0, 0 and 1.
  for (const char* escaped :
       {"&lt;b&gt;T&amp;amp;\u00f6&lt;/b&gt;", "dir/&lt;RUN&gt;&amp;1",
        "a &lt;finding&gt; &amp; &quot;quoted&quot;", "differs in &lt;row&gt; 2", "<th>Verify</th>",
        "Verify: 0 ok, 0 with warnings, 1 with errors."}) {
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
  }
  // rfind from position 0 can match at the very start only, so nothing may precede the doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

// Counts matches that do not overlap. The pattern is a regular expression, so characters such as ?
// or ( in it would need escaping.
std::size_t Count(const std::string& text, const std::string& pattern) {
  std::regex re(pattern);
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(ArchiveReport, EachRunHasItsPictureAndEveryIdIsUsedOnce) {
  std::string page = archive::RenderArchiveReport(Runs(), false);
  // An XML declaration belongs at the start of a document of its own, not before a picture
  // embedded in HTML.
  EXPECT_EQ(page.find("<?xml"), std::string::npos);
  EXPECT_EQ(page.find("Verify"), std::string::npos);
  // Each run's picture, and the overlay of both at the top of their folder.
  EXPECT_EQ(Count(page, "<svg "), 3u);
  std::set<std::string> ids;
  // The leading space keeps out attributes whose names merely end in id.
  std::regex id(" id=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator();
       ++it) {
    EXPECT_TRUE(ids.insert((*it)[1].str()).second) << "id used twice: " << (*it)[1].str();
  }
  // The pictures share the page's single id space, so the same series needs a prefix for its run
  // or folder to stay unique.
  EXPECT_TRUE(ids.count("run2-series-U"));
  EXPECT_TRUE(ids.count("folder1-series-run2-u-panel"));
  EXPECT_TRUE(ids.count("runs"));
}

// Runs of two folders: the folder with two drawable runs opens with their overlay, in
// which both stand in the legend; the other has one drawable run and no overlay.
TEST(ArchiveReport, EachFolderOpensWithAnOverlayOfItsRuns) {
  // The two added runs are copies of the second one, averages included, which makes them drawable
  // until their text is cleared.
  std::vector<archive::ReportedRun> runs = Runs();
  runs.push_back(runs[1]);
  runs.push_back(runs[1]);
  runs[0].folder = runs[1].folder = "lab/a";
  runs[2].folder = runs[3].folder = "lab/b";
  runs[2].check.run = "lab/b/R3";
  runs[3].check.run = "lab/b/R4";
  // Without averages R4 has nothing to draw, which leaves its folder a single drawable run. R4
  // still gets its section, as the last count shows.
  runs[3].averagesText.clear();
  std::string page = archive::RenderArchiveReport(runs, false);
  EXPECT_EQ(Count(page, "<section class=\"folder\""), 2u);
  std::size_t second = page.find("<section class=\"folder\" id=\"folder-2\"");
  ASSERT_NE(second, std::string::npos);
  // The page is cut where the second folder begins, so that a match in one folder cannot satisfy a
  // check on the other.
  std::string first = page.substr(0, second);
  std::string rest = page.substr(second);
  EXPECT_NE(first.find("Folder <code>lab/a</code>"), std::string::npos);
  std::size_t overlay = first.find("<div class=\"overlay\">");
  ASSERT_NE(overlay, std::string::npos);
  std::size_t runSection = first.find("<section class=\"run\"");
  ASSERT_LT(overlay, runSection);
  // The slice ends at the first run's section; the legend entries counted are thus the overlay's,
  // not those of a run's own picture.
  std::string picture = first.substr(overlay, runSection - overlay);
  EXPECT_EQ(Count(picture, "class=\"legend-entry\""), 2u);
  EXPECT_NE(picture.find(">dir/&lt;RUN&gt;&amp;1</text>"), std::string::npos);
  EXPECT_NE(picture.find(">RUN2</text>"), std::string::npos);
  EXPECT_EQ(rest.find("class=\"overlay\""), std::string::npos);
  EXPECT_EQ(Count(rest, "<section class=\"run\""), 2u);
}

// 401 runs whose check levels repeat ok, warning, error and whose verify verdicts repeat
// none, identical, transfer damage, different: three pages of 200, 200 and 1.
std::vector<archive::ReportedRun> ManyRuns() {
  // One run more than two full pages of 200, so the last page holds a single run.
  std::vector<archive::ReportedRun> runs(401);
  const archive::Level levels[] = {archive::Level::OK, archive::Level::WARNING,
                                   archive::Level::ERROR};
  const char* verdicts[] = {"identical", "transfer damage", "different"};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    runs[i].check.run = "R" + std::to_string(i);
    // Runs with i % 3 == 0 get no finding and count as ok: 134 ok (0 to 399), 134 warnings (1 to
    // 400) and 133 errors (2 to 398).
    if (i % 3 != 0) runs[i].check.findings.push_back({levels[i % 3], "finding", {}, {}});
    if (i % 4 != 0) {
      // The remainders 1 to 3 select entries 0 to 2, so level and verdict stay paired: identical
      // is ok, transfer damage a warning, different an error. Each occurs 100 times, and the 101
      // runs with i % 4 == 0 have no verdict.
      runs[i].verified = archive::VerifyVerdict{levels[i % 4 - 1], "text", verdicts[i % 4 - 1]};
    }
  }
  runs[0].check.run = "A&B";
  return runs;
}

TEST(ArchiveReport, PagesBeginBeyondOnePageOfRuns) {
  // Zero, not one, means that the runs fit a single report without an index. From 201 runs on the
  // count is rounded up: 400 give 2 pages, 401 give 3.
  EXPECT_EQ(archive::RunPageCount(archive::RUNS_PER_PAGE), 0u);
  EXPECT_EQ(archive::RunPageCount(archive::RUNS_PER_PAGE + 1), 2u);
  EXPECT_EQ(archive::RunPageCount(2 * archive::RUNS_PER_PAGE), 2u);
  EXPECT_EQ(archive::RunPageCount(2 * archive::RUNS_PER_PAGE + 1), 3u);
}

// The index: each verdict's count with a bar scaled to the largest count (134 runs are
// 400 px), and per page its first and last run, its errors, warnings and runs that verify
// did not call ok, linked by a percent-encoded name.
TEST(ArchiveReport, TheIndexCountsEachVerdictAndEachPage) {
  std::vector<archive::ReportedRun> runs = ManyRuns();
  std::string index =
      archive::RenderArchiveIndex(runs, true, {"big 1#.html", "big-2.html", "big~_3.html"});
  // Spells out one whole table row, so that a changed class, count or width makes the comparison
  // fail.
  auto bar = [](const std::string& part, const std::string& level, const std::string& verdict,
                int count, int width) {
    return "<tr><td>" + part + "</td><td class=\"" + level + "\">" + verdict +
           "</td><td class=\"number\">" + std::to_string(count) + "</td><td><span class=\"bar " +
           level + "\" style=\"width:" + std::to_string(width) + "px\"></span></td></tr>\n";
  };
  // Check and verify rows share one scale, and widths are rounded down: 133 * 400 / 134 = 397.01
  // gives 397, 100 gives 298.5 and so 298, 101 gives 301.49 and so 301.
  std::string histogram =
      bar("check", "ok", "ok", 134, 400) + bar("check", "warning", "warning", 134, 400) +
      bar("check", "error", "error", 133, 397) + bar("verify", "ok", "identical", 100, 298) +
      bar("verify", "warning", "transfer damage", 100, 298) +
      bar("verify", "error", "different", 100, 298) +
      bar("verify", "ok", "no averages file", 101, 301);
  EXPECT_NE(index.find("<table id=\"histogram\">\n<tbody>\n" + histogram + "</tbody>"),
            std::string::npos)
      << index;
  // The 101 runs without a verdict have an ok bar in the table but are left out of the Verify
  // sentence, whose counts add up to 300 of 401.
  EXPECT_NE(index.find("<p>401 runs.</p>\n<p>Check: 134 ok, 134 with warnings, 133 with "
                       "errors.</p>\n<p>Verify: 100 ok, 100 with warnings, 100 with errors.</p>"),
            std::string::npos);
  // Page 1 covers i = 0 to 199: 66 errors, 67 warnings, and 50 + 50 runs with damage or a
  // difference. Page 3 holds i = 400 alone, a warning (400 % 3 = 1) without a verdict (400 % 4 =
  // 0), which does not count as not ok.
  for (const char* row :
       {"<tr><td><a href=\"big%201%23.html\">1</a></td><td>A&amp;B to R199</td>"
        "<td class=\"number\">66</td><td class=\"number\">67</td><td class=\"number\">100</td>"
        "</tr>",
        "<tr><td><a href=\"big-2.html\">2</a></td><td>R200 to R399</td>"
        "<td class=\"number\">67</td><td class=\"number\">66</td><td class=\"number\">100</td>"
        "</tr>",
        "<tr><td><a href=\"big~_3.html\">3</a></td><td>R400 to R400</td>"
        "<td class=\"number\">0</td><td class=\"number\">1</td><td class=\"number\">0</td>"
        "</tr>"}) {
    EXPECT_NE(index.find(row), std::string::npos) << row;
  }
  // The runs still carry their verdicts here, so it is the flag, not the data, that keeps verify
  // out of the index.
  std::string unverified = archive::RenderArchiveIndex(runs, false, {"a.html", "b.html", "c.html"});
  for (archive::ReportedRun& run : runs) {
    // Filling the 101 gaps raises identical to 201, now the largest count and so 400 px wide, and
    // the row for missing averages files disappears rather than showing zero.
    if (!run.verified) run.verified = archive::VerifyVerdict{archive::Level::OK, "", "identical"};
  }
  std::string allStored = archive::RenderArchiveIndex(runs, true, {"a.html", "b.html", "c.html"});
  EXPECT_NE(allStored.find(bar("verify", "ok", "identical", 201, 400)), std::string::npos);
  EXPECT_EQ(allStored.find("no averages file"), std::string::npos);
  EXPECT_EQ(unverified.find("verify"), std::string::npos);
  EXPECT_EQ(unverified.find("Verify"), std::string::npos);
}

// Each page links to the index and to the pages beside it, and holds its own runs only.
TEST(ArchiveReport, EachPageLinksToItsNeighbours) {
  std::vector<archive::ReportedRun> runs = ManyRuns();
  std::vector<std::string> names = {"p1.html", "p2.html", "p3.html"};
  // The page argument counts from 0, the text from 1. The question mark in the index's name must
  // be encoded as %3F, or a browser would take the rest for a query.
  std::string first = archive::RenderArchivePage(runs, false, 0, "index?.html", names);
  std::string middle = archive::RenderArchivePage(runs, false, 1, "index?.html", names);
  std::string last = archive::RenderArchivePage(runs, false, 2, "index?.html", names);
  // The expected text runs from the navigation to the run range without a gap, so a stray Previous
  // link on the first page would break the match, as a Next link would on the last.
  EXPECT_NE(first.find("<nav><a href=\"index%3F.html\">Index</a> | <a href=\"p2.html\">Next</a>"
                       "</nav>\n<h1>Archive report, page 1 of 3</h1>\n<p>Runs 1 to 200 of 401."),
            std::string::npos);
  EXPECT_NE(middle.find("<nav><a href=\"index%3F.html\">Index</a> | <a href=\"p1.html\">"
                        "Previous</a> | <a href=\"p3.html\">Next</a></nav>\n<h1>Archive report, "
                        "page 2 of 3</h1>\n<p>Runs 201 to 400 of 401."),
            std::string::npos);
  EXPECT_NE(last.find("<nav><a href=\"index%3F.html\">Index</a> | <a href=\"p2.html\">Previous"
                      "</a></nav>\n<h1>Archive report, page 3 of 3</h1>\n<p>Runs 401 to 401 of "
                      "401."),
            std::string::npos);
  EXPECT_EQ(Count(middle, "<section class=\"run\""), 200u);
  // Run ids are numbered through the whole archive, not per page. The closing quote in the pattern
  // keeps run-20 from matching run-201.
  EXPECT_NE(middle.find("id=\"run-201\""), std::string::npos);
  EXPECT_NE(middle.find("id=\"run-400\""), std::string::npos);
  // The runs just outside both ends must be absent, which would reveal a range that is off by one.
  EXPECT_EQ(middle.find("id=\"run-200\""), std::string::npos);
  EXPECT_EQ(middle.find("id=\"run-401\""), std::string::npos);
  EXPECT_EQ(Count(last, "<section class=\"run\""), 1u);
}

}  // namespace
