// Reading run descriptions as the program does: every field of every record, good and bad,
// and the verdict of the real program on the same bytes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "recordio/text_unit.h"
#include "run_check_support.h"
#include "runfiles/description_reader.h"

namespace {

using check_support::ConstantPointBytes;
using check_support::Folder;
using runfiles::ReadDescriptionText;

// Pads with blanks on the left, as right-aligned columns need. Text longer than the width comes
// back whole, so it would push all later fields of the line out of their columns.
std::string Right(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The count line from the count's three columns and six constants of eleven.
std::string CountLine(const std::string& count, const std::vector<std::string>& constants) {
  std::string line = Right(count, 3);
  for (const std::string& constant : constants) line += Right(constant, 11);
  return line;
}

// In field order: U offset, V offset, U factor, V factor, count factor, frequency. Each text fits
// eleven columns, so changing one leaves the others in place.
const std::vector<std::string> GOOD_CONSTANTS = {"-1.0", "-0.0625",    "2.5",
                                                 "1.75", "0.00390625", "1.024"};

// Fields of ten columns, so position 3 starts at column 21. A record holds seven positions; the
// caller splits longer lists, as the case with nine does.
std::string Positions(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += Right(field, 10);
  return line;
}

std::string Description(const std::string& countLine, const std::vector<std::string>& positions) {
  return "first line\r\nTITLE\r\n" + countLine + "\r\n" + [&] {
    std::string lines;
    for (const std::string& line : positions) lines += line + "\r\n";
    return lines;
  }();
}

const std::string THREE_POSITIONS = Positions({"0.001", "0.002", "0.003"});

// What a bad file must be reported as. Lines and columns count from 1; column 0 means that the
// whole record is missing, and the field is then named after the line. fieldText keeps the blanks
// of the field as read.
struct Case {
  const char* name;
  std::string text;
  int line, column, error;
  std::string field, fieldText;
};

std::vector<Case> BadDescriptions() {
  std::vector<std::string> constants = GOOD_CONSTANTS;
  // Spoils a single constant and keeps the count at 3, so the failure can only come from that
  // field.
  auto with = [&](std::size_t index, const std::string& text) {
    std::vector<std::string> changed = GOOD_CONSTANTS;
    changed[index] = text;
    return CountLine("3", changed);
  };
  // A comma ends a field before its width is used up, and the next field starts right behind it.
  // "1,x" fills columns 45 to 47 of the V factor, so the count factor begins at column 47 and
  // takes eleven characters from there, "x 0.0039062". Count 8 needs a second position line, and
  // count 0 still reads one.
  return {
      {"empty file", "", 1, 0, 6501, "line 1", ""},
      {"no title line", "first line\r\n", 2, 0, 6501, "line 2", ""},
      {"no count line", "first line\r\nTITLE\r\n", 3, 0, 6501, "line 3", ""},
      {"count with a letter", Description(CountLine("1A", GOOD_CONSTANTS), {THREE_POSITIONS}), 3, 1,
       6100, "point count", " 1A"},
      {"count with a point", Description(CountLine("1.0", GOOD_CONSTANTS), {THREE_POSITIONS}), 3, 1,
       6101, "point count", "1.0"},
      {"count with a bad radix", Description(CountLine("1#1", GOOD_CONSTANTS), {THREE_POSITIONS}),
       3, 1, 6303, "point count", "1#1"},
      {"count with two radix marks",
       Description(CountLine("#1#", GOOD_CONSTANTS), {THREE_POSITIONS}), 3, 1, 6302, "point count",
       "#1#"},
      {"U offset with a letter after it", Description(with(0, "1.5X"), {THREE_POSITIONS}), 3, 4,
       6103, "U offset", "       1.5X"},
      {"V offset with two points", Description(with(1, "..5"), {THREE_POSITIONS}), 3, 15, 6102,
       "V offset", "        ..5"},
      {"U factor too large", Description(with(2, "4.E38"), {THREE_POSITIONS}), 3, 26, 6104,
       "U factor", "      4.E38"},
      {"V factor ended early by a comma", Description(with(3, "1,x"), {THREE_POSITIONS}), 3, 47,
       6103, "count factor", "x 0.0039062"},
      {"count factor without exponent digits", Description(with(4, "1.5E"), {THREE_POSITIONS}), 3,
       48, 6103, "count factor", "       1.5E"},
      {"frequency of letters", Description(with(5, "kHz"), {THREE_POSITIONS}), 3, 59, 6103,
       "frequency", "        kHz"},
      {"a comma right after the count ends the U offset empty",
       Description("  3,1.5X", {THREE_POSITIONS}), 3, 5, 6103, "V offset", "1.5X"},
      {"third position bad",
       Description(CountLine("3", GOOD_CONSTANTS), {Positions({"0.001", "0.002", "0.0.3"})}), 4, 21,
       6103, "position 3", "     0.0.3"},
      {"ninth position bad, on the second line",
       Description(CountLine("9", GOOD_CONSTANTS),
                   {Positions({"1", "2", "3", "4", "5", "6", "7"}), Positions({"8", "nine"})}),
       5, 11, 6103, "position 9", "      nine"},
      {"position line missing",
       Description(CountLine("8", GOOD_CONSTANTS),
                   {Positions({"1", "2", "3", "4", "5", "6", "7"})}),
       5, 0, 6501, "line 5", ""},
      {"no line after the count line, count 0", Description(CountLine("0", GOOD_CONSTANTS), {}), 4,
       0, 6501, "line 4", ""},
  };
}

TEST(DescriptionReading, PointsAtTheFailingFieldOfEachRecord) {
  for (const Case& c : BadDescriptions()) {
    SCOPED_TRACE(c.name);
    runfiles::DescriptionReading reading = ReadDescriptionText(c.text);
    // Stops the test here, since the lines below look into the failure.
    ASSERT_TRUE(reading.failure);
    EXPECT_EQ(reading.failure->line, c.line);
    EXPECT_EQ(reading.failure->column, c.column);
    EXPECT_EQ(reading.failure->error, c.error);
    EXPECT_EQ(reading.failure->field, c.field);
    EXPECT_EQ(reading.failure->text, c.fieldText);
  }
}

// The same bytes given to the real program: it must stop with the same error, and report
// it with the text that the check quotes.
TEST(DescriptionReading, VerdictIsThatOfTheProgram) {
  for (const Case& c : BadDescriptions()) {
    SCOPED_TRACE(c.name);
    Folder folder;
    folder.Write("R.DT1", c.text);
    // Ten points of 10240 zero bytes, more than the largest count in the table, 9, asks for. The
    // samples therefore never run short, and only the description can stop the program.
    folder.Write("R.DT2", std::string(10 * 10240, '\0'));
    check_support::CommandResult run = check_support::Average(folder, "R");
    EXPECT_EQ(run.status, 1) << run.err;
    std::smatch match;
    // The first group is the error number and the second the message up to the CR. Without a match
    // both would be empty and std::stoi would throw, hence the assertion.
    ASSERT_TRUE(std::regex_search(run.err, match,
                                  std::regex("F([0-9]{4}): READ\\(R\\.DT1\\)\r\n- ([^\r]*)")))
        << run.err;
    EXPECT_EQ(std::stoi(match[1].str()), c.error);
    EXPECT_EQ(match[2].str(), runfiles::MeaningOfReadError(c.error).programText);
    // A refused description must not leave an averages file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "R.TAV"));
  }
}

TEST(DescriptionReading, ReadsGoodFilesAsTheProgramDoes) {
  struct Good {
    const char* name;
    std::string text;
    int pointCount;
    std::vector<float> positions;
    float uOffset, frequency;
  };
  std::string plain = Description(CountLine("3", GOOD_CONSTANTS), {THREE_POSITIONS});
  // Constants and positions beyond the end of a record read as 0. Digits without a point get
  // implied decimals, four in a constant and three in a position: 15000 is 1.5 and 5000 is 5. The
  // NUL case passes its length, 20, because a plain literal would end at the first NUL.
  const std::vector<Good> cases = {
      {"plain", plain, 3, {0.001F, 0.002F, 0.003F}, -1.0F, 1.024F},
      {"trailing Ctrl-Z and NUL",
       plain + "\x1a\x1a" + std::string(3, '\0'),
       3,
       {0.001F, 0.002F, 0.003F},
       -1.0F,
       1.024F},
      {"last line without a line end",
       plain.substr(0, plain.size() - 2),
       3,
       {0.001F, 0.002F, 0.003F},
       -1.0F,
       1.024F},
      // The rest of the first line comes in another refill of the unit; it is no record.
      {"a first line longer than a refill",
       std::string(recordio::UNIT_BUFFER_SIZE + 10, 'x') + plain.substr(plain.find("\r\n")),
       3,
       {0.001F, 0.002F, 0.003F},
       -1.0F,
       1.024F},
      // A last line cut short of its fields, without a line end, then padding: the
      // padding is no data and the line is still a record.
      {"a cut last line, then Ctrl-Z", "x\nT\n  2\n     0.001\x1a", 2, {0.001F, 0.0F}, 0.0F, 0.0F},
      {"a cut last line, then NUL",
       std::string("x\nT\n  2\n     0.001\0\0", 20),
       2,
       {0.001F, 0.0F},
       0.0F,
       0.0F},
      {"LF only, CR with text after it",
       "x\nTITLE\n  3\r junk\n" + THREE_POSITIONS + "\n",
       3,
       {0.001F, 0.002F, 0.003F},
       0.0F,
       0.0F},
      {"implied decimals",
       "x\nT\n  2      15000\n      5000      1500\n",
       2,
       {5.0F, 1.5F},
       1.5F,
       0.0F},
      {"negative count reads one record", "x\nT\n-99\n\n", -99, {}, 0.0F, 0.0F},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.name);
    runfiles::DescriptionReading reading = ReadDescriptionText(c.text);
    // The message is only evaluated when the expectation fails, and then there is a failure to
    // look into.
    EXPECT_FALSE(reading.failure) << reading.failure->field;
    EXPECT_EQ(reading.pointCount, c.pointCount);
    EXPECT_EQ(reading.positions, c.positions);
    // The first and the last constant are compared; a slip in the field widths between them would
    // show in the frequency.
    EXPECT_EQ(reading.constants[0], c.uOffset);
    EXPECT_EQ(reading.constants[5], c.frequency);
    // The title is filled up to 80 characters, however short its line is.
    EXPECT_EQ(reading.title.size(), 80u);

    // The program takes the same file without complaint.
    Folder folder;
    folder.Write("R.DT1", c.text);
    std::string samples;
    // One block of samples for each point promised by the count. The count of -99 adds none, and
    // the program must accept the empty sample file.
    for (int i = 0; i < c.pointCount; ++i) samples += ConstantPointBytes(1, 2, 3, 4, 5);
    folder.Write("R.DT2", samples);
    check_support::CommandResult run = check_support::Average(folder, "R");
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

}  // namespace
