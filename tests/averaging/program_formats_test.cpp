// The program's record formats written to and read from text files on the fake platform.
#include "averaging/program_formats.h"

#include <gtest/gtest.h>

#include <cstring>

#include "averaging/program_data.h"
#include "averaging/run_files.h"
#include "recordio/recordio.h"
#include "tests/support/fake_run.h"

namespace averaging {
namespace {

using fake::System;
using recordio::Access;
using recordio::Form;
using recordio::Status;

// Checks the record formats character by character in both directions on the fake platform. Output
// tests pass values to Written, which opens, writes and closes one file and returns its bytes.
// Input tests supply text through OpenInput, or as typed console lines, and compare the variables
// filled from it. SetUp starts a console for each test, and a test that installs a fresh platform
// has to start it again before reading.
class ProgramFormatsTest : public fake::FakeRun {
 protected:
  void SetUp() override {
    fake::FakeRun::SetUp();
    StartConsole(false);
  }
  // OUT is opened as NEW, so it must not exist yet. Erasing it after its bytes are copied lets a
  // test call this repeatedly, as the table-driven count line test does.
  std::string Written(recordio::RecordFormat format,
                      std::span<const recordio::OutputValue> values) {
    recordio::OpenUnit(OUTPUT_UNIT, "OUT",
                       {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
    recordio::WriteFormatted(OUTPUT_UNIT, format, values);
    recordio::CloseUnit(OUTPUT_UNIT);
    std::string bytes = FileBytes("OUT");
    System().files.erase("OUT");
    return bytes;
  }
  void OpenInput(const std::string& text) {
    AddFile("IN", text);
    recordio::OpenUnit(INPUT_UNIT, "IN", {});
  }
};

TEST_F(ProgramFormatsTest, CountLineAndFrequencyField) {
  struct Case {
    std::int16_t count;
    float frequency;
    const char* line;
  };
  // The frequency field is five characters wide with three decimals, and a value below 1 loses its
  // leading zero: 0.5 gives " .500". Rounding comes before the width check, so 9.9996 becomes
  // 10.000, needs six characters and prints as stars, while -0.0004 keeps its sign and just fits
  // as "-.000".
  const Case cases[] = {
      {12, 2.5F, "   12 Y points   Freq 2.500 Hz\r\n"},
      {0, 0.5F, "    0 Y points   Freq  .500 Hz\r\n"},
      {-3, 100.0F, "   -3 Y points   Freq ***** Hz\r\n"},
      {999, -0.0004F, "  999 Y points   Freq -.000 Hz\r\n"},
      {7, 9.9996F, "    7 Y points   Freq ***** Hz\r\n"},
  };
  for (const Case& test : cases) {
    const recordio::OutputValue values[] = {recordio::IntegerValues(&test.count, 1),
                                            recordio::RealValues(&test.frequency, 1)};
    EXPECT_EQ(Written(COUNT_LINE_FORMAT, values), test.line);
  }
}

TEST_F(ProgramFormatsTest, ExampleRowHeaderAndTitle) {
  const float row[] = {5.0F, -1234.5F, 0.5F, 12.3456F, 0.0F, 1e9F};
  const recordio::OutputValue values[] = {recordio::RealValues(row, 6)};
  EXPECT_EQ(Written(ROW_FORMAT, values),
            "   5.0000E+00 -1.2345E+03  5.0000E-01  1.2346E+01  0.0000E+00  1.0000E+09\r\n");

  const std::string header = Written(COLUMN_HEADER_FORMAT, {});
  // The 83 bytes are 81 columns and the CR LF. The last substring below ends at column 81, so the
  // header's trailing blank must be written too.
  ASSERT_EQ(header.size(), 83U);
  EXPECT_EQ(header.substr(5, 5), "Y(mm)");
  EXPECT_EQ(header.substr(15, 7), "U(mm/s)");
  EXPECT_EQ(header.substr(27, 7), "V(mm/s)");
  EXPECT_EQ(header.substr(40, 4), "u`u`");
  EXPECT_EQ(header.substr(52, 4), "v`v`");
  EXPECT_EQ(header.substr(64, 4), "u`v`");
  EXPECT_EQ(header.substr(69, 12), "(mm.mm/s/s) ");

  char title[TITLE_LENGTH];
  // The title is a blank-padded field with no terminator, which is why its length is passed
  // explicitly. Its leading 1 must come out as ordinary text, not act as a printer control
  // character.
  std::memset(title, ' ', sizeof title);
  std::memcpy(title, "1 starts with a one", 19);
  const recordio::OutputValue titleValue[] = {recordio::CharacterValues(title, TITLE_LENGTH, 1)};
  EXPECT_EQ(Written(TITLE_FORMAT, titleValue), "\r\n" + std::string(title, 80) + "\r\n");
}

TEST_F(ProgramFormatsTest, ConstantsLinesReadByTheirColumns) {
  struct Case {
    const char* line;
    std::int16_t count;
    float constants[6];
  };
  // The count takes three columns and each constant eleven; a comma ends a field early. Without a
  // decimal point the last four digits are decimals, so 2 reads as 0.0002 and 15000 as 1.5. In "
  // 2,1.5" the count already fills its columns, so the comma closes an empty first constant and
  // 1.5 lands in the second. 4E38 is beyond a float, but the implied decimals bring it down to
  // 4e34.
  const Case cases[] = {
      {" 2,1.5,2,0.5", 2, {1.5F, 0.0002F, 0.5F, 0, 0, 0}},
      {"  3   1.5", 3, {1.5F, 0, 0, 0, 0, 0}},
      {"  3", 3, {0, 0, 0, 0, 0, 0}},
      {"  2,1.5", 2, {0, 1.5F, 0, 0, 0, 0}},
      {" 12    15000     -25.0     1.5D-1     1.5-1       1E2           4E38 and more",
       12,
       {1.5F, -25.0F, 0.15F, 0.15F, 0.01F, 4e34F}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    fake::InstallFakePlatform();
    StartConsole(false);
    // The extra record shows that a short line is not continued: fields it lacks are expected as
    // zero, not taken from "next".
    OpenInput(std::string(test.line) + "\r\nnext\r\n");
    RunDescription run{};
    float* targets[] = {&run.uOffset, &run.vOffset,     &run.uFactor,
                        &run.vFactor, &run.countFactor, &run.frequency};
    const recordio::InputVariable variables[] = {
        recordio::IntegerVariables(&run.pointCount, 1), recordio::RealVariables(targets[0], 1),
        recordio::RealVariables(targets[1], 1),         recordio::RealVariables(targets[2], 1),
        recordio::RealVariables(targets[3], 1),         recordio::RealVariables(targets[4], 1),
        recordio::RealVariables(targets[5], 1)};
    recordio::ReadFormatted(INPUT_UNIT, CONSTANTS_FORMAT, variables);
    EXPECT_EQ(run.pointCount, test.count);
    for (int index = 0; index < 6; ++index) EXPECT_EQ(*targets[index], test.constants[index]);
  }
}

TEST_F(ProgramFormatsTest, RunDescriptionTitlePositionsAndWhatIsSkipped) {
  // The title is 85 characters, tab included. The first 80 are kept with the tab unexpanded, and
  // the other five are dropped.
  const std::string title85 = "T\tab" + std::string(81, 'x');
  // Positions stand seven to a record in ten-column fields, so nine points take two records and
  // text beyond the last field is ignored. With three implied decimals, 8000 reads as 8.0.
  OpenInput("anything at all\r\n" + title85 +
            "\r\n  9\r\n     0.001     0.002     0.003     0.004     0.005     0.006"
            "     0.007IGNORED\r\n      8000     0.009REST\r\nnever read\r\n");
  RunDescription run{};
  ReadRunDescription(run);
  EXPECT_EQ(std::string(run.title, 80), title85.substr(0, 80));
  EXPECT_EQ(run.pointCount, 9);
  const float expected[] = {0.001F, 0.002F, 0.003F, 0.004F, 0.005F, 0.006F, 0.007F, 8.0F, 0.009F};
  for (int index = 0; index < 9; ++index) EXPECT_EQ(run.positions[index], expected[index]);
  // The next read starts at the record after the positions.
  char rest[10];
  const recordio::InputVariable variable[] = {recordio::CharacterVariables(rest, 1, 10)};
  recordio::ReadFormatted(INPUT_UNIT, FILE_NAME_FORMAT, variable);
  EXPECT_EQ(std::string(rest, 10), "never read");
}

TEST_F(ProgramFormatsTest, ShortTitleIsPaddedAndNoPositionsStillTakeARecord) {
  // Even with a count of -2 one positions record is consumed, so the following read gets "after",
  // not "skipped".
  OpenInput("\r\nshort\r\n -2\r\nskipped\r\nafter\r\n");
  RunDescription run{};
  ReadRunDescription(run);
  EXPECT_EQ(std::string(run.title, 80), "short" + std::string(75, ' '));
  EXPECT_EQ(run.pointCount, -2);
  char rest[5];
  const recordio::InputVariable variable[] = {recordio::CharacterVariables(rest, 1, 5)};
  recordio::ReadFormatted(INPUT_UNIT, FILE_NAME_FORMAT, variable);
  EXPECT_EQ(std::string(rest, 5), "after");
}

TEST_F(ProgramFormatsTest, FileNameFieldTakesTenCharactersOfATypedLine) {
  fake::InstallFakePlatform();
  StartConsole(false, "ABCDEFGHIJKL\nabc\n\n   lead\n");
  // One typed line answers one read. The surplus KL is dropped with its line, short and empty
  // lines are padded with blanks, and leading blanks are kept.
  const char* expected[] = {"ABCDEFGHIJ", "abc       ", "          ", "   lead   "};
  for (const char* name : expected) {
    char fileName[FILE_NAME_LENGTH];
    const recordio::InputVariable variable[] = {
        recordio::CharacterVariables(fileName, 1, FILE_NAME_LENGTH)};
    recordio::ReadFormatted(recordio::DEFAULT_UNIT, FILE_NAME_FORMAT, variable);
    EXPECT_EQ(std::string(fileName, FILE_NAME_LENGTH), name);
  }
}

}  // namespace
}  // namespace averaging
