// Moving decimal text into SI units and quoting CSV fields.
#include "archive/csv_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/decimal_text.h"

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
  ASSERT_TRUE(archive::ExportRows("R", text, rows, reason)) << reason;
  EXPECT_EQ(rows,
            "R,T,2.500,1,0.0010000,0,0.010000,-4.0000,1.0000,0.20000,,,,,0.0441942\r\n"
            "R,T,2.500,2,0.0020000,20.000,0.010000,4.0000,,0.20000,0.1,,,0.0883883,\r\n");
  EXPECT_FALSE(archive::ExportRows("R", head, rows, reason));
  EXPECT_NE(reason.find("line"), std::string::npos) << reason;
}

}  // namespace
