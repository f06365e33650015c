// End-to-end runs over the range of point counts, including the enlarged tables.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/program_runner.h"
#include "tests/e2e/run_fixtures.h"

namespace e2e {
namespace {

// Splits at CR LF only, so a bare LF stays inside its line and makes the comparisons fail. Empty
// lines are kept, and a final CR LF adds no extra entry: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(PointCount, EveryCountFromNoneToTheLargestField) {
  for (int count : {0, -3, 1, 7, 8, 35, 36, 999}) {
    SCOPED_TRACE(count);
    TemporaryDirectory directory;
    std::vector<double> positions;
    std::vector<PointSamples> samples;
    for (int point = 1; point <= count; ++point) {
      positions.push_back(point * 0.001);
      // The squares and the product equal those of the means exactly, which is why every moment
      // must come out as zero.
      samples.push_back(ConstantPoint(point, -point, point * point, point * point, -point * point));
    }
    // Below one point the positions are empty, so a single position line is added by hand; the run
    // must still complete and write no rows.
    directory.Write("R.DT1", RunDescriptionText("Count run", count, {}, positions) +
                                 (count < 1 ? "     0.001\r\n" : ""));
    directory.Write("R.DT2", SampleBytes(samples));
    RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n");
    ASSERT_EQ(run.status, 0) << run.standardError;
    std::vector<std::string> lines = Lines(directory.Read("R.TAV"));
    // Four lines precede the rows: the empty record, title, count and header. The max turns -3
    // into 0 before the cast to an unsigned size.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(4 + std::max(count, 0)));
    char countText[8];
    std::snprintf(countText, sizeof countText, "%5d", count);
    EXPECT_EQ(lines[2], std::string(countText) + " Y points   Freq 2.500 Hz");
    for (int point = 1; point <= count; ++point) {
      // u = point, v = -point (1 m/s per count), moments 0.
      char row[80];
      char mantissa[16];
      // Point 7 gives "7.0000E+03": the first six characters are the digits and the rest is the
      // exponent. The row is put together from these parts, once plain and once behind a minus
      // sign.
      std::snprintf(mantissa, sizeof mantissa, "%.4E", point * 1000.0);
      std::string exponentPart = std::string(mantissa).substr(6);
      std::snprintf(row, sizeof row, "  %.4E  %sE%s -%sE%s  0.0000E+00  0.0000E+00  0.0000E+00",
                    static_cast<double>(point), std::string(mantissa).substr(0, 6).c_str(),
                    exponentPart.substr(1).c_str(), std::string(mantissa).substr(0, 6).c_str(),
                    exponentPart.substr(1).c_str());
      // Rows start at index 4, hence 3 + point. An ASSERT stops at the first wrong row instead of
      // reporting up to 999.
      ASSERT_EQ(lines[static_cast<std::size_t>(3 + point)], " " + std::string(row))
          << "point " << point;
    }
  }
}

TEST(PointCount, NoPointsNeedAnEmptySampleFileButItMustExist) {
  TemporaryDirectory directory;
  directory.Write("R.DT1", "\r\ntitle\r\n  0\r\n\r\n");
  directory.Write("R.DT2", "");
  RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(directory.Read("R.TAV")).size(), 4U);
  // The count is still 0 here, yet the run must fail: the sample file is opened even when nothing
  // is to be read from it.
  RunResult missing = RunRedirected(directory, "R.DT1\nNONE.DT2\nR2.TAV\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.standardError, ErrorReport("F6416", "OPEN", "NONE.DT2", "file not found"));
}

}  // namespace
}  // namespace e2e
