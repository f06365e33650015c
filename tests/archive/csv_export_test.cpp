// Moving decimal text into SI units and quoting CSV fields.
#include "archive/checks/csv_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "archive/checks/decimal_text.h"

namespace {

TEST(DecimalText, ShiftsThePointAndKeepsEveryDigit) {
  struct Case {
    const char* text;
    int shift;
    const char* shifted;  // "" for text that is no number
  };
  const std::vector<Case> cases = {
      {"  1.2345E+04", -3, "12.345"},
      {" -1.5000E+01", -3, "-0.015000"},
      {"  5.0000E-01", -3, "0.00050000"},
      {"  3.5000E+06", -6, "3.5000"},
      {"  1.0000E+09", -6, "1000.0"},
      {"  1.0000E+25", -6, "1.0000E+19"},
      {"  1.0000E+18", -3, "1000000000000000"},
      {"  1.0000E+19", -3, "1.0000E+16"},
      {"  1.0000E-04", -3, "0.00000010000"},
      {"  1.5000E-05", -3, "1.5000E-08"},
      {"  1.4013E-45", -6, "1.4013E-51"},
      {"  2.5000E-02", -6, "2.5000E-08"},
      {"  0.0000E+00", -6, "0"},
      {" -0.0000E+00", -3, "0"},
      {"2.500", 0, "2.500"},
      {" .500", 0, "0.500"},
      {"-.500", 0, "-0.500"},
      {"9.999", 0, "9.999"},
      {"*****", 0, ""},
      {"", 0, ""},
      {"1.2.3", 0, ""},
      {"1.0E", 0, ""},
      {"1.0E+99999", 0, ""},
      {"12 3", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(archive::ShiftDecimal(c.text, c.shift).value_or(""), c.shifted);
  }
}

TEST(CsvExport, FieldsAreQuotedOnlyWhenTheyMustBe) {
  EXPECT_EQ(archive::CsvField("RUN1"), "RUN1");
  EXPECT_EQ(archive::CsvField("a, b"), "\"a, b\"");
  EXPECT_EQ(archive::CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(archive::CsvField("two\r\nlines"), "\"two\r\nlines\"");
  // A lone CR or LF also ends a record for many readers.
  EXPECT_EQ(archive::CsvField("c/X\rY"), "\"c/X\rY\"");
  EXPECT_EQ(archive::CsvField("c/X\nY"), "\"c/X\nY\"");
  EXPECT_EQ(archive::CsvField(""), "");
}

TEST(CsvExport, DerivedColumnsAreEmptyWhereUndefined) {
  std::string head =
      "\r\nT\r\n    2 Y points   Freq 2.500 Hz\r\n"
      "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) \r\n";
  // U = 0 and a negative u'u' in the first row; a starred v'v' in the second.
  std::string text =
      head +
      "   1.0000E+00  0.0000E+00  1.0000E+01 -4.0000E+06  1.0000E+06  2.0000E+05\r\n"
      "   2.0000E+00  2.0000E+04  1.0000E+01  4.0000E+06************  2.0000E+05\r\n";
  std::string rows;
  std::string reason;
  ASSERT_TRUE(archive::ExportRows("R", text, {}, rows, reason)) << reason;
  // Without samples the correlated errors, counts and scales are empty.
  EXPECT_EQ(rows,
            "R,T,2.500,1,0.0010000,0,0.010000,-4.0000,1.0000,0.20000,,,,,,,0.0441942,,,,\r\n"
            "R,T,2.500,2,0.0020000,20.000,0.010000,4.0000,,0.20000,0.1,,,,,0.0883883,,,,,\r\n");
  EXPECT_FALSE(archive::ExportRows("R", head, {}, rows, reason));
  EXPECT_NE(reason.find("line"), std::string::npos) << reason;
}

// The standard errors use the samples' effective count: a U channel that alternates
// between two values has T = 1 and counts all 512; a square wave of four samples up and
// four down has ρ(1) = 1/2 and ρ(2) = 0 (but for the ends of the series), so T = 1.5 and
// n_eff = 512/2. A channel that never changes has no count.
TEST(CsvExport, StandardErrorsAllowForCorrelatedSamples) {
  std::string text =
      "\r\nT\r\n    2 Y points   Freq 2.500 Hz\r\n"
      "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) \r\n"
      "   1.0000E+00  1.0000E+04  1.0000E+01  5.1200E+06  1.0000E+06  2.0000E+05\r\n"
      "   2.0000E+00  2.0000E+04  1.0000E+01  5.1200E+06  1.0000E+06  2.0000E+05\r\n";
  archive::ChannelSamples alternating;
  archive::ChannelSamples steps;
  for (int i = 0; i < 512; ++i) {
    alternating.u.push_back(i % 2 == 0 ? 100 : -100);
    alternating.v.push_back(7);
    steps.u.push_back((i / 4) % 2 == 0 ? 100 : -100);
    steps.v.push_back((i / 4) % 2 == 0 ? 100 : -100);
  }
  std::string rows;
  std::string reason;
  ASSERT_TRUE(archive::ExportRows("R", text, {alternating, steps}, rows, reason)) << reason;
  std::vector<std::vector<std::string>> cells;
  for (std::size_t start = 0; start < rows.size();) {
    std::size_t end = rows.find("\r\n", start);
    std::vector<std::string> row;
    std::string line = rows.substr(start, end - start);
    for (std::size_t at = 0;;) {
      std::size_t comma = line.find(',', at);
      row.push_back(line.substr(at, comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    cells.push_back(row);
    start = end + 2;
  }
  ASSERT_EQ(cells.size(), 2u);
  // Columns from 13: se_u, se_v, se_u_independent, se_v_independent, n_eff_u, n_eff_v,
  // integral_scale_u, integral_scale_v. u'u' = 5.12 m^2/s^2.
  EXPECT_EQ(cells[0][13], "0.1");
  EXPECT_EQ(cells[0][14], "");
  EXPECT_EQ(cells[0][15], "0.1");
  EXPECT_EQ(cells[0][17], "512");
  EXPECT_EQ(cells[0][18], "");
  EXPECT_EQ(cells[0][19], "1");
  double scale = std::stod(cells[1][19]);
  double count = std::stod(cells[1][17]);
  EXPECT_NEAR(scale, 1.5, 0.01);
  EXPECT_NEAR(count, 256.0, 2.0);
  EXPECT_NEAR(count, 512.0 / (2.0 * scale - 1.0), 0.01);
  EXPECT_NEAR(std::stod(cells[1][13]), std::sqrt(5.12 / count), 1e-5);
  EXPECT_EQ(cells[1][15], "0.1");
}

// The small profile of the plot tests: U/Ue = 0.6, 0.9, 1 at Y = 0.5, 10, 60 mm, Ue being
// its largest U (no plateau) and δ99 = 55 mm. With the wall the trapezoids give
// δ* = 0.5 (1 + 0.4)/2 + 9.5 (0.4 + 0.1)/2 + 50 (0.1 + 0)/2 = 5.225 mm and
// θ = 0.5 (0 + 0.24)/2 + 9.5 (0.24 + 0.09)/2 + 50 (0.09 + 0)/2 = 3.8775 mm.
TEST(CsvExport, PerRunRowGivesTheBoundaryLayerFigures) {
  std::string text =
      "\r\nPIPE, RUN 7\r\n    3 Y points   Freq 2.500 Hz\r\n"
      "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) \r\n"
      "   5.0000E-01  1.2000E+04 -1.5000E+01  3.5000E+06  1.4000E+06 -9.5000E+05\r\n"
      "   1.0000E+01  1.8000E+04  2.0000E+01  1.0000E+06  4.0000E+05 -3.0000E+05\r\n"
      "   6.0000E+01  2.0000E+04  5.0000E+01  7.0000E+04  3.0000E+04  1.0000E+03\r\n";
  std::string rows;
  std::string reason;
  ASSERT_TRUE(archive::ExportRunRow("R", text, true, rows, reason)) << reason;
  EXPECT_EQ(rows,
            "R,\"PIPE, RUN 7\",3,2.500,0.0005,0.06,20,0.055,0.005225,0.0038775,1.34752,"
            "3.5,-0.95,largest,\r\n");
  rows.clear();
  // Without the wall the first step is gone: δ* loses 0.35 mm and θ 0.06 mm; δ99 is still
  // bracketed by the last two points.
  ASSERT_TRUE(archive::ExportRunRow("R", text, false, rows, reason)) << reason;
  EXPECT_NE(rows.find(",0.055,0.004875,0.0038175,"), std::string::npos) << rows;
  rows.clear();
  std::string dipping = text;
  dipping.replace(dipping.find("1.2000E+04"), 10, "2.0000E+04");
  ASSERT_TRUE(archive::ExportRunRow("R", dipping, true, rows, reason)) << reason;
  EXPECT_NE(rows.find(",20,,"), std::string::npos) << rows;
  EXPECT_NE(rows.find(",largest,U rises through 0.99 Ue 2 times; the profile is not monotonic "
                      "enough to bracket it\r\n"),
            std::string::npos)
      << rows;
}

}  // namespace
