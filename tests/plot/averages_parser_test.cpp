// Reading averages files: good files with their tolerated variations, and every kind of
// malformed file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "averages_text.h"
#include "plot/averages_file.h"

namespace {

using plot::ParseAverages;
using plot::ParseResult;
using plot_test::JoinLines;
using plot_test::Row;
using plot_test::SmallFileLines;

std::string ErrorText(const ParseResult& result) {
  return result.error
             ? "line " + std::to_string(result.error->lineNumber) + ": " + result.error->message
             : "no error";
}

TEST(AveragesParser, ReadsTitleCountFrequencyAndEveryValue) {
  ParseResult result = ParseAverages(JoinLines(SmallFileLines()));
  ASSERT_FALSE(result.error) << ErrorText(result);
  const plot::AveragesFile& file = result.file;
  // The title line is padded to 80 characters, so this also shows that the parser drops the
  // trailing blanks.
  EXPECT_EQ(file.title, "PIPE RUN 7");
  EXPECT_EQ(file.pointCount, 3);
  ASSERT_TRUE(file.frequency);
  EXPECT_DOUBLE_EQ(*file.frequency, 2.5);
  ASSERT_EQ(file.rows.size(), 3u);
  const std::vector<double> first = {0.5, 12000.0, -15.0, 3.5e6, 1.4e6, -9.5e5};
  for (std::size_t column = 0; column < plot::COLUMN_COUNT; ++column) {
    ASSERT_TRUE(file.rows[0].values[column]) << column;
    EXPECT_DOUBLE_EQ(*file.rows[0].values[column], first[column]) << column;
  }
  EXPECT_EQ(file.rows[0].lineNumber, 5);
  EXPECT_EQ(file.rows[2].lineNumber, 7);
  EXPECT_DOUBLE_EQ(*file.rows[2].values[plot::Y], 60.0);
}

TEST(AveragesParser, ReadsTheRealisticFixture) {
  ParseResult result = ParseAverages(plot_test::ReadFixture("boundary-layer.TAV"));
  ASSERT_FALSE(result.error) << ErrorText(result);
  EXPECT_EQ(result.file.title, "BOUNDARY LAYER TRAVERSE  X = 850 MM  FLAT PLATE  RUN 3");
  EXPECT_EQ(result.file.rows.size(), 12u);
}

// Line ends and end-of-file habits of text files, and editors that strip trailing blanks.
TEST(AveragesParser, AcceptsHarmlessVariationsOfTheLayout) {
  std::string crlf = JoinLines(SmallFileLines());
  std::vector<std::string> trimmed = SmallFileLines();
  trimmed[1] = "PIPE RUN 7";
  trimmed[3].pop_back();
  std::string mixed = JoinLines(SmallFileLines(), "\n");
  // Only the first LF becomes CR LF, so the empty first line ends differently from the six after
  // it.
  mixed.replace(mixed.find('\n'), 1, "\r\n");
  struct Case {
    const char* name;
    std::string text;
  };
  // The joined text ends in CR LF, so dropping two bytes leaves the last row without a line end.
  // The padding string is given its length, 4, because a plain literal would stop at the first
  // NUL.
  const std::vector<Case> cases = {
      {"LF line ends", JoinLines(SmallFileLines(), "\n")},
      {"mixed line ends", mixed},
      {"no line end after the last row", crlf.substr(0, crlf.size() - 2)},
      {"Ctrl-Z and NUL padding", crlf + std::string("\x1a\x1a\0\0", 4)},
      {"empty lines at the end", crlf + "\r\n\r\n"},
      {"title and header without trailing blanks", JoinLines(trimmed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParseResult result = ParseAverages(c.text);
    ASSERT_FALSE(result.error) << ErrorText(result);
    EXPECT_EQ(result.file.title, "PIPE RUN 7");
    ASSERT_EQ(result.file.rows.size(), 3u);
    EXPECT_DOUBLE_EQ(*result.file.rows[2].values[plot::UV], -1000.0);
  }
}

TEST(AveragesParser, ReadsExponentFieldsExactly) {
  struct Case {
    const char* field;
    double value;
  };
  const std::vector<Case> cases = {
      {"  5.0000E-01", 0.5},        {" -5.0000E-01", -0.5},      {"  1.2346E+01", 12.346},
      {"  1.0000E+09", 1e9},        {"  0.0000E+00", 0.0},       {" -1.2345E+03", -1234.5},
      {"  1.2346E-04", 0.00012346}, {"  9.9999E+38", 9.9999e38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<std::string> lines = SmallFileLines();
    // The same text goes into all six columns, so the loop below shows that each column reads it
    // alike. Fields must be 12 characters wide to give the 73-character row the parser expects.
    lines[5] = Row({c.field, c.field, c.field, c.field, c.field, c.field});
    ParseResult result = ParseAverages(JoinLines(lines));
    ASSERT_FALSE(result.error) << ErrorText(result);
    for (const std::optional<double>& value : result.file.rows[1].values) {
      ASSERT_TRUE(value);
      EXPECT_DOUBLE_EQ(*value, c.value);
    }
  }
}

TEST(AveragesParser, ReadsFrequencyAsTheFieldShowsIt) {
  struct Case {
    const char* field;
    std::optional<double> frequency;
  };
  // The field has five characters, so a blank or a minus takes the place of the leading zero:
  // "-.500" is -0.5. Five asterisks give an absent frequency, not an error.
  const std::vector<Case> cases = {
      {"2.500", 2.5},   {" .500", 0.5},    {"-.500", -0.5},         {" .000", 0.0},
      {"9.999", 9.999}, {"-.999", -0.999}, {"*****", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<std::string> lines = SmallFileLines();
    // The text before the field is 22 characters long and " Hz" adds three after it, so a
    // five-character field sits in columns 23-27 and the line keeps its 30 characters.
    lines[2] = std::string("    3 Y points   Freq ") + c.field + " Hz";
    ParseResult result = ParseAverages(JoinLines(lines));
    ASSERT_FALSE(result.error) << ErrorText(result);
    ASSERT_EQ(result.file.frequency.has_value(), c.frequency.has_value());
    if (c.frequency) {
      EXPECT_DOUBLE_EQ(*result.file.frequency, *c.frequency);
    }
  }
}

TEST(AveragesParser, FieldOfAsterisksIsAMissingValue) {
  std::vector<std::string> lines = SmallFileLines();
  // Twelve asterisks fill a whole field and touch the number before them, so fields can be told
  // apart only by position, not by blanks. V and UV are missing here, while their neighbours U and
  // VV must still be read.
  lines[5] = "   1.0000E+01  1.8000E+04************  1.0000E+06  4.0000E+05************";
  ParseResult result = ParseAverages(JoinLines(lines));
  ASSERT_FALSE(result.error) << ErrorText(result);
  const plot::ProfileRow& row = result.file.rows[1];
  EXPECT_FALSE(row.values[plot::V]);
  EXPECT_FALSE(row.values[plot::UV]);
  ASSERT_TRUE(row.values[plot::U]);
  EXPECT_DOUBLE_EQ(*row.values[plot::U], 18000.0);
  ASSERT_TRUE(row.values[plot::VV]);
}

// A run with no points still makes a well-formed file of four lines.
TEST(AveragesParser, CountOfZeroOrLessMeansNoRows) {
  for (const char* count : {"    0", "   -3"}) {
    SCOPED_TRACE(count);
    std::vector<std::string> lines = SmallFileLines();
    // Keeps the empty line, title, count line and header; a row left behind would be one more than
    // the count allows.
    lines.resize(4);
    lines[2] = std::string(count) + " Y points   Freq 2.500 Hz";
    ParseResult result = ParseAverages(JoinLines(lines));
    ASSERT_FALSE(result.error) << ErrorText(result);
    EXPECT_TRUE(result.file.rows.empty());
    // std::stoi skips the leading blanks, so the second case expects -3: the count is reported as
    // written, not raised to zero.
    EXPECT_EQ(result.file.pointCount, std::stoi(count));
  }
}

// One bad text and the error it must give. lineNumber counts from 1, with 0 for a file that is
// empty or only padding; messagePart need only occur somewhere in the message.
struct Malformed {
  const char* name;
  std::string text;
  int lineNumber;
  const char* messagePart;
};

std::string WithLine(std::size_t index, const std::string& line) {
  std::vector<std::string> lines = SmallFileLines();
  lines[index] = line;
  return JoinLines(lines);
}

std::string FirstLines(std::size_t count) {
  std::vector<std::string> lines = SmallFileLines();
  lines.resize(count);
  return JoinLines(lines);
}

// Changes the first data row. The field must be 12 characters long, so that the row keeps its 73
// characters and is refused for the field and not for its length.
std::string WithRowField(const std::string& field) {
  std::string row = SmallFileLines()[4];
  row.replace(13, 12, field);  // the U field, columns 14 to 25
  return WithLine(4, row);
}

std::vector<Malformed> MalformedFiles() {
  std::string good = JoinLines(SmallFileLines());
  std::vector<std::string> extraRow = SmallFileLines();
  extraRow.push_back(extraRow.back());
  return {
      {"empty file", "", 0, "file is empty"},
      {"only end-of-file padding", std::string("\x1a\0", 2), 0, "file is empty"},
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), 1,
       "first line should be empty"},
      {"text where the empty line belongs", WithLine(0, "HELLO"), 1, "first line should be empty"},
      {"long text where the empty line belongs", WithLine(0, std::string(40, 'H')), 1,
       "found \"HHHHHHHHHHHHHHHH...\""},
      {"text just short enough to be quoted whole", WithLine(0, std::string(16, 'H')), 1,
       "found \"HHHHHHHHHHHHHHHH\""},
      {"ends after the first line", FirstLines(1), 2, "ends before the title"},
      {"ends after the title", FirstLines(2), 3, "ends before the point-count line"},
      {"ends after the count line", FirstLines(3), 4, "ends before the column header"},
      {"title too long", WithLine(1, std::string(81, 'T')), 2, "81 characters long"},
      {"count line too short", WithLine(2, "    3 Y points   Freq 2.500"), 3,
       "27 characters long, expected 30"},
      {"count not a number", WithLine(2, "  1x3 Y points   Freq 2.500 Hz"), 3,
       "point count \"  1x3\" in columns 1-5"},
      {"count with a plus sign", WithLine(2, "   +3 Y points   Freq 2.500 Hz"), 3, "point count"},
      {"blank count", WithLine(2, "      Y points   Freq 2.500 Hz"), 3, "point count"},
      {"wrong words on the count line", WithLine(2, "    3 X points   Freq 2.500 Hz"), 3,
       "not the point-count line"},
      {"wrong unit on the count line", WithLine(2, "    3 Y points   Freq 2.500 kH"), 3,
       "not the point-count line"},
      {"frequency with a comma", WithLine(2, "    3 Y points   Freq 2,500 Hz"), 3,
       "frequency \"2,500\" in columns 23-27"},
      {"frequency with four decimals", WithLine(2, "    3 Y points   Freq .5000 Hz"), 3,
       "frequency \".5000\""},
      {"frequency with two decimals", WithLine(2, "    3 Y points   Freq  2.50 Hz"), 3,
       "frequency"},
      {"wrong column header", WithLine(3, "     Y(mm)     U(m/s)"), 4, "not the column header"},
      {"fewer rows than the count", WithLine(2, "    4 Y points   Freq 2.500 Hz"), 8,
       "ends after 3 of 4 rows"},
      {"more rows than the count", JoinLines(extraRow), 8, "after the last of 3 rows"},
      {"short row", WithLine(5, SmallFileLines()[5].substr(0, 60)), 6,
       "60 characters long, expected 73"},
      {"long row", WithLine(5, SmallFileLines()[5] + " "), 6, "74 characters long"},
      {"row not starting with a blank", WithLine(4, "X" + SmallFileLines()[4].substr(1)), 5,
       "does not begin with a blank"},
      {"letter in a number", WithRowField("  1.2x00E+04"), 5,
       "U field \"  1.2x00E+04\" in columns 14-25"},
      {"lower-case exponent letter", WithRowField("  1.2000e+04"), 5, "U field"},
      {"exponent without sign", WithRowField("  1.2000E004"), 5, "U field"},
      {"number shifted in its field", WithRowField(" 1.2000E+04 "), 5, "U field"},
      {"plus sign before a number", WithRowField(" +1.2000E+04"), 5, "U field"},
      {"fields partly asterisks", WithRowField("  ******E+04"), 5, "U field"},
      {"blank field", WithRowField("            "), 5, "U field"},
      {"tab inside a row", WithRowField("\t 1.2000E+04"), 5, "U field"},
      {"CR inside a row", WithRowField(" \r1.2000E+04"), 5, "U field"},
      {"DEL inside a row",
       WithRowField(" \x7f"
                    "1.2000E+04"),
       5, "U field \" ?1.2000E+04\""},
      {"file cut inside a row", good.substr(0, good.size() - 30), 7, "characters long"},
  };
}

TEST(AveragesParser, MalformedFileNamesTheLineAndTheFault) {
  for (const Malformed& c : MalformedFiles()) {
    SCOPED_TRACE(c.name);
    ParseResult result = ParseAverages(c.text);
    ASSERT_TRUE(result.error) << "parsed without complaint";
    EXPECT_EQ(result.error->lineNumber, c.lineNumber) << result.error->message;
    EXPECT_NE(result.error->message.find(c.messagePart), std::string::npos)
        << result.error->message;
    // Messages quote bytes of the file, so unprintable ones must be replaced; the DEL case expects
    // a question mark. The check works for signed and unsigned char: a high byte falls either
    // below the blank or above the tilde.
    for (char ch : result.error->message) {
      EXPECT_TRUE(ch >= ' ' && ch <= '~') << "unprintable byte " << int(ch) << " in message";
    }
  }
}

// A file cut short anywhere must be refused unless the cut falls after the last row.
TEST(AveragesParser, FileCutAtAnyByteIsRefusedOrComplete) {
  std::string good = JoinLines(SmallFileLines());
  // Leaves out the final CR LF. From this length on the last row is whole, with no line end or
  // with a lone CR.
  std::size_t lastRowEnd = good.size() - 2;
  for (std::size_t length = 0; length < good.size(); ++length) {
    ParseResult result = ParseAverages(good.substr(0, length));
    if (length >= lastRowEnd) {
      EXPECT_FALSE(result.error) << "cut at " << length << ": " << ErrorText(result);
    } else {
      // A cut exactly at a line end leaves only well-formed lines, so the absent ones must cause
      // the refusal: after the second row, two rows stand against a count of 3.
      EXPECT_TRUE(result.error) << "cut at " << length << " was accepted";
    }
  }
}

}  // namespace
