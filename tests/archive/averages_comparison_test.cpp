// The verdicts of verify on stored files crafted from a real averages file.
#include "runfiles/averages_comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using archive_test::ScratchDirectory;
using runfiles::CompareAverages;
using runfiles::Comparison;
using runfiles::Verdict;

// A real five-point averages file, made once.
const std::string& Recomputed() {
  // The lambda runs once, on the first call, and each later call returns the same text. The tests
  // hold it by const reference and build changed copies, so no test can spoil the text for
  // another.
  static const std::string text = [] {
    // The directory need only live until the lambda returns, because the averages are handed back
    // as a string and not as a path.
    ScratchDirectory directory;
    archive_test::MakeRun(directory.Path(), "R.DT1", "R.DT2", 5);
    return archive_test::AveragesOf(directory.Path() / "R.DT1", directory.Path() / "R.DT2");
  }();
  return text;
}

// Changes only the first occurrence, in a copy of the text. If the text sought is absent, the
// expectation fails and replace then throws std::out_of_range, so a test cannot go on with an
// unchanged copy.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Drops every CR, wherever it stands, so no CR LF is left in the result.
std::string WithLfEnds(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c != '\r') result += c;
  }
  return result;
}

// Line index (0-based) of the text, without its line end.
std::string Line(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  // Each step lands just behind a CR LF. The text must have CR LF ends and at least index of them,
  // because a failed find gives npos, and npos + 2 wraps round to 1.
  for (std::size_t i = 0; i < index; ++i) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

// The text with its field of row point (1-based) and column replaced.
std::string WithField(const std::string& text, std::size_t point, std::size_t column,
                      const std::string& field) {
  // Four lines come before the rows, at indexes 0 to 3, so point 1 is line index 4.
  std::string row = Line(text, 3 + point);
  std::string changed = row;
  // A row is one leading character and six fields of 12: column 1 starts at offset 13, column 5 at
  // offset 61, and the row ends at 73. A new field needs 12 characters too, or the fields behind
  // it shift.
  changed.replace(1 + column * 12, 12, field);
  // The row is found again by its text, so no earlier part of the file may contain the same text.
  return Replaced(text, row, changed);
}

TEST(CompareAverages, TransferDamageIsNamedAndNothingElseIsTakenForIt) {
  const std::string& good = Recomputed();
  struct Case {
    const char* name;
    std::string stored;
    // The last two flags have defaults, so that cases without those kinds of damage can leave them
    // out.
    bool lf, ctrlZ, nul, lastLineEnd = false, doubledCr = false;
  };
  const std::string doubledCr = archive_test::WithLineEnds(good, "\r\r\n");
  // The "some lines LF" case changes just the first line end, so a single bare LF must be enough
  // to set the flag. Cutting two bytes removes the whole CR LF and cutting one leaves a lone CR;
  // both count as a missing last line end.
  const Case cases[] = {
      {"LF line ends", WithLfEnds(good), true, false, false},
      {"trailing Ctrl-Z", good + "\x1a", false, true, false},
      {"NUL padding", good + std::string(100, '\0'), false, false, true},
      {"all three", WithLfEnds(good) + "\x1a" + std::string(3, '\0'), true, true, true},
      {"some lines LF", Replaced(good, "\r\n", "\n"), true, false, false},
      {"CR CR LF line ends", doubledCr, false, false, false, false, true},
      {"last CR LF missing", good.substr(0, good.size() - 2), false, false, false, true},
      {"last LF missing", good.substr(0, good.size() - 1), false, false, false, true},
      {"LF ends, the last one missing", WithLfEnds(good).substr(0, WithLfEnds(good).size() - 1),
       true, false, false, true},
  };
  for (const Case& c : cases) {
    Comparison comparison = CompareAverages(c.stored, good);
    EXPECT_EQ(comparison.verdict, Verdict::TRANSFER_DAMAGE) << c.name;
    // All five flags are compared in each case, so a flag raised without cause fails as surely as
    // one that is not raised.
    EXPECT_EQ(comparison.damage.lineFeedEnds, c.lf) << c.name;
    EXPECT_EQ(comparison.damage.trailingCtrlZ, c.ctrlZ) << c.name;
    EXPECT_EQ(comparison.damage.nulPadding, c.nul) << c.name;
    EXPECT_EQ(comparison.damage.lastLineEndMissing, c.lastLineEnd) << c.name;
    EXPECT_EQ(comparison.damage.doubledCarriageReturns, c.doubledCr) << c.name;
  }
  EXPECT_EQ(CompareAverages(good, good).verdict, Verdict::IDENTICAL);
  EXPECT_FALSE(CompareAverages(good, good).damage.Any());
}

TEST(CompareAverages, DifferentRowsNameThePointTheColumnBothTextsAndTheRelativeDifference) {
  const std::string& good = Recomputed();
  std::string recomputedField = Line(good, 5).substr(1 + 12, 12);  // point 2, U
  std::string stored = WithField(good, 2, 1, "  9.9999E+09");
  // This starts from the text already changed at point 2, so both changes end up in one stored
  // file.
  stored = WithField(stored, 4, 5, "************");
  Comparison comparison = CompareAverages(stored, good);
  ASSERT_EQ(comparison.verdict, Verdict::DIFFERENT);
  EXPECT_EQ(comparison.differingRows, 2u);
  EXPECT_EQ(comparison.expectedRows, 5u);
  // The checks below index the list, so a wrong size has to end the test here.
  ASSERT_EQ(comparison.differences.size(), 2u);
  EXPECT_EQ(comparison.differences[0].point, 2u);
  EXPECT_EQ(comparison.differences[0].column, averages::U);
  EXPECT_EQ(comparison.differences[0].stored, "  9.9999E+09");
  EXPECT_EQ(comparison.differences[0].recomputed, recomputedField);
  double recomputedValue = std::stod(recomputedField);
  ASSERT_TRUE(comparison.differences[0].relativeDifference);
  // The recomputed value is the one divided by, not the stored one or the larger of the two.
  EXPECT_DOUBLE_EQ(*comparison.differences[0].relativeDifference,
                   std::fabs(9.9999e9 - recomputedValue) / std::fabs(recomputedValue));
  EXPECT_EQ(comparison.differences[1].point, 4u);
  EXPECT_EQ(comparison.differences[1].column, averages::UV);
  EXPECT_FALSE(comparison.differences[1].relativeDifference);  // asterisks are no number

  // Damage beside a real difference is still reported, and does not hide it.
  Comparison damaged = CompareAverages(WithLfEnds(stored), good);
  EXPECT_EQ(damaged.verdict, Verdict::DIFFERENT);
  EXPECT_TRUE(damaged.damage.lineFeedEnds);
}

TEST(CompareAverages, ARelativeDifferenceFromZeroIsZeroOnlyWhenBothAreZero) {
  struct Case {
    std::string stored;
    std::string recomputed;
    std::optional<double> relativeDifference;
  };
  // The expected value is |stored - recomputed| / |recomputed|: 0 against 2 gives 2/2 = 1, and 1
  // against -2 gives 3/2 = 1.5. With a recomputed zero there is nothing to divide by, so a nonzero
  // stored value gives no result. Minus zero equals zero as a number but not as text, so it is
  // still listed, with 0.
  const Case cases[] = {
      {" -0.0000E+00", "  0.0000E+00", 0.0},
      {"  1.0000E+00", "  0.0000E+00", std::nullopt},
      {"  0.0000E+00", "  2.0000E+00", 1.0},
      {"  1.0000E+00", " -2.0000E+00", 1.5},
  };
  const std::string& good = Recomputed();
  for (const Case& c : cases) {
    // Both texts are changed in the same field, so the pair of the case is the only difference
    // between them.
    Comparison comparison =
        CompareAverages(WithField(good, 3, 1, c.stored), WithField(good, 3, 1, c.recomputed));
    ASSERT_EQ(comparison.differences.size(), 1u) << c.stored;
    // Optionals are compared whole: an expected nullopt matches only a missing value, not a zero.
    EXPECT_EQ(comparison.differences[0].relativeDifference, c.relativeDifference) << c.stored;
  }
}

TEST(CompareAverages, OnlyTheFirstFewDifferencesAreKeptButAllRowsAreCounted) {
  const std::string& good = Recomputed();
  std::string stored = good;
  for (std::size_t point = 1; point <= 5; ++point) {
    for (std::size_t column = 0; column < 2; ++column) {
      stored = WithField(stored, point, column, "  1.0000E+00");
    }
  }
  Comparison comparison = CompareAverages(stored, good);
  EXPECT_EQ(comparison.verdict, Verdict::DIFFERENT);
  // Two fields are overwritten in each row, yet the count is of rows, so it is 5 and not 10.
  EXPECT_EQ(comparison.differingRows, 5u);
  EXPECT_EQ(comparison.differences.size(), runfiles::DIFFERENCES_SHOWN);
}

TEST(CompareAverages, HeaderLinesAreTellApartFromRows) {
  const std::string& good = Recomputed();
  struct Case {
    std::string stored;
    std::size_t line;
    const char* what;
  };
  std::string title = Line(good, 1);
  std::string otherTitle = title;
  otherTitle[0] = 'X';
  // The line is taken out before its 5 becomes a 6, since a search through the whole file could
  // hit the same characters elsewhere.
  std::string count = Line(good, 2);
  const Case cases[] = {
      {"x" + good, 1, "first line"},
      {Replaced(good, title, otherTitle), 2, "title"},
      {Replaced(good, count, Replaced(count, "    5", "    6")), 3, "point count and frequency"},
      {Replaced(good, "Y(mm)", "Y(cm)"), 4, "column header"},
  };
  for (const Case& c : cases) {
    Comparison comparison = CompareAverages(c.stored, good);
    EXPECT_EQ(comparison.verdict, Verdict::HEADER_DIFFERENT) << c.what;
    EXPECT_EQ(comparison.headerLine, c.line) << c.what;
    EXPECT_EQ(comparison.headerWhat, c.what);
  }
  Comparison title2 = CompareAverages(cases[1].stored, good);
  EXPECT_EQ(title2.storedLine, otherTitle);
  EXPECT_EQ(title2.recomputedLine, title);
}

TEST(CompareAverages, MissingRowsAreTruncationWhereverTheFileWasCut) {
  const std::string& good = Recomputed();
  // Finds the units of the last column, then the end of that line; two bytes further the first row
  // begins.
  std::size_t rowsStart = good.find("\r\n", good.find("(mm.mm/s/s)")) + 2;
  struct Case {
    std::size_t length;
    std::size_t storedRows;
  };
  // A whole row takes 75 bytes, 73 characters and CR LF. At rowsStart + 180 two rows are whole and
  // 30 bytes of the third remain, so storedRows is 2. Cutting 10 bytes off the end leaves 65 bytes
  // of the fifth row, so 4 count.
  const Case cases[] = {
      {0, 0},                        // nothing at all
      {10, 0},                       // in the title
      {rowsStart, 0},                // after the header
      {rowsStart + 75 * 2, 2},       // after two whole rows
      {rowsStart + 75 * 2 + 30, 2},  // in the middle of the third
      {good.size() - 10, 4},         // in the middle of the last
  };
  for (const Case& c : cases) {
    Comparison comparison = CompareAverages(good.substr(0, c.length), good);
    EXPECT_EQ(comparison.verdict, Verdict::TRUNCATED) << c.length;
    EXPECT_EQ(comparison.storedRows, c.storedRows) << c.length;
    EXPECT_EQ(comparison.differingRows, 0u) << c.length;
  }
  // A row cut one short of its length, then a CR: the row was cut, not changed.
  Comparison shortRow = CompareAverages(good.substr(0, rowsStart + 75 * 2 + 72) + "\r", good);
  // The third row has 72 of its 73 characters here, so it counts neither as stored nor as
  // differing.
  EXPECT_EQ(shortRow.verdict, Verdict::TRUNCATED);
  EXPECT_EQ(shortRow.storedRows, 2u);
  EXPECT_EQ(shortRow.differingRows, 0u);
  // A cut title of another run is another title.
  std::string otherTitle = Line(good, 1);
  otherTitle[0] = 'X';
  // Twelve bytes reach into the title, whose first character already differs. A cut line passes as
  // truncation only as long as what is left of it agrees with the recomputed line.
  Comparison cutTitle =
      CompareAverages(Replaced(good, Line(good, 1), otherTitle).substr(0, 12), good);
  EXPECT_EQ(cutTitle.verdict, Verdict::HEADER_DIFFERENT);
  EXPECT_EQ(cutTitle.headerLine, 2u);
  // A cut copy with LF ends is truncated too, and its damage is named.
  Comparison cutCopy = CompareAverages(WithLfEnds(good.substr(0, rowsStart + 75)), good);
  EXPECT_EQ(cutCopy.verdict, Verdict::TRUNCATED);
  EXPECT_TRUE(cutCopy.damage.lineFeedEnds);
}

TEST(CompareAverages, LinesAfterTheLastRowMakeTheFileDifferent) {
  const std::string& good = Recomputed();
  Comparison comparison = CompareAverages(good + "\r\n\r\n", good);
  EXPECT_EQ(comparison.verdict, Verdict::DIFFERENT);
  EXPECT_EQ(comparison.extraLines, 2u);
  EXPECT_EQ(comparison.differingRows, 0u);
  // Also when the extra line has no line end, which is no damage then.
  Comparison unended = CompareAverages(good + "notes", good);
  EXPECT_EQ(unended.verdict, Verdict::DIFFERENT);
  EXPECT_EQ(unended.extraLines, 1u);
  EXPECT_EQ(unended.storedRows, 5u);
  EXPECT_FALSE(unended.damage.lastLineEndMissing);
  // Nothing recomputed beyond the first line: no rows were expected.
  Comparison none = CompareAverages("x\r\n", "\r\n");
  // One recomputed line is fewer than the four before the rows, so the count must stop at 0 and
  // not wrap, as an unsigned 1 - 4 would.
  EXPECT_EQ(none.expectedRows, 0u);
}

// A whole last row that differs and lacks only its line end is a different row, not a cut.
TEST(CompareAverages, AWholeLastRowWithoutItsLineEndIsCompared) {
  const std::string& good = Recomputed();
  std::string stored = WithField(good, 5, 5, "  1.0000E+00");
  // Only the CR LF goes. The row keeps all 73 characters, which sets it apart from the
  // 72-character row that counts as cut.
  stored.resize(stored.size() - 2);
  Comparison comparison = CompareAverages(stored, good);
  EXPECT_EQ(comparison.verdict, Verdict::DIFFERENT);
  EXPECT_EQ(comparison.storedRows, 5u);
  EXPECT_EQ(comparison.differingRows, 1u);
  EXPECT_TRUE(comparison.damage.lastLineEndMissing);
}

// Text beyond a row's last field is shown with that field.
TEST(CompareAverages, TextBeyondTheLastFieldIsPartOfIt) {
  const std::string& good = Recomputed();
  const std::string row = Line(good, 5);
  Comparison comparison = CompareAverages(Replaced(good, row, row + "XYZ"), good);
  EXPECT_EQ(comparison.verdict, Verdict::DIFFERENT);
  ASSERT_EQ(comparison.differences.size(), 1u);
  EXPECT_EQ(comparison.differences[0].column, averages::UV);
  // The last field starts at offset 61 and here runs to the end of the line, 15 characters instead
  // of 12. The six fields themselves are unchanged, so the added text alone makes the difference.
  EXPECT_EQ(comparison.differences[0].stored, row.substr(1 + 5 * 12) + "XYZ");
}

}  // namespace
