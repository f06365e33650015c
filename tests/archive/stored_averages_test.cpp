// Whether a stored averages file counts as complete for its run, and the run description's
// title and point count as the program reads them.
#include "runfiles/stored_averages.h"

#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "averages/averages_layout.h"

namespace {

namespace fs = std::filesystem;

using archive_test::ScratchDirectory;
using runfiles::CheckStoredAverages;
using runfiles::ReadRunHeading;
using runfiles::RunHeading;
using runfiles::StoredState;

// The bytes of one run's description and of the averages computed from it, held as strings so that
// they can be used without the files they came from.
struct RealRun {
  std::string description;
  std::string averages;
};

const RealRun& FourPointRun() {
  // Built on the first call and shared by the tests after it, so the averages are computed once
  // per process. Callers get a const reference and copy whatever they want to damage. The lambda
  // returns copies of the bytes, so nothing refers to the scratch directory once it is gone.
  static const RealRun run = [] {
    ScratchDirectory directory;
    archive_test::MakeRun(directory.Path(), "R.DT1", "R.DT2", 4);
    return RealRun{
        archive_test::ReadBytes(directory.Path() / "R.DT1"),
        archive_test::AveragesOf(directory.Path() / "R.DT1", directory.Path() / "R.DT2")};
  }();
  return run;
}

TEST(ReadRunHeading, CountFieldIsReadAsTheProgramReadsAnIntegerField) {
  struct Case {
    const char* field;
    std::optional<int> count;
  };
  // Each field is three columns wide. Blanks add no digits, so an all-blank field is 0, as is a
  // lone sign. A # marks a base: "#1F" is hexadecimal, 1 * 16 + 15 = 31, and "2#1" is 1 in base 2.
  // A comma ends the field early, so "1, " gives 1.
  const Case cases[] = {
      {"  7", 7},
      {" -7", -7},
      {"007", 7},
      {"   ", 0},
      {"+  ", 0},
      {"#1F", 31},
      {"2#1", 1},
      {"1, ", 1},
      // The count is read, but the next field is not: the program reads no count.
      {"1,5", std::nullopt},
      {"1.0", std::nullopt},
      {"1A ", std::nullopt},
  };
  for (const Case& c : cases) {
    RunHeading heading =
        ReadRunHeading(std::string("first\r\nTITLE\r\n") + c.field + "       -1.0\r\n");
    EXPECT_EQ(heading.pointCount, c.count) << c.field;
  }
  RunHeading heading = ReadRunHeading("first\nA short title\n  3\n");
  // The title comes back padded to its full 80 columns: 13 letters and blanks of its own, then 67
  // blanks. These lines end in a bare LF, which the reader takes as well.
  EXPECT_EQ(heading.title, "A short title" + std::string(80 - 13, ' '));
  EXPECT_FALSE(ReadRunHeading("first\ntitle\n").pointCount);
  // Where the program stops reading the count: its field's first column.
  EXPECT_EQ(ReadRunHeading("first\ntitle\n1.0\n").unreadable,
            "the program cannot read the run description's point count (line 3, column 1: "
            "error 6101)");
  EXPECT_EQ(ReadRunHeading("first\ntitle\n").unreadable,
            "the program cannot read the run description's point count (line 3: error 6501)");
}

TEST(CheckStoredAverages, OnlyTheWholeFileOfTheRunIsComplete) {
  const RealRun& run = FourPointRun();
  RunHeading heading = ReadRunHeading(run.description);
  const std::string& good = run.averages;
  std::size_t rowsStart = good.find("\r\n", good.find("(mm.mm/s/s)")) + 2;
  std::string otherTitle = good;
  // Offset 2 is the title's first character, just after the empty first line's CR LF. Choosing
  // between X and Y makes sure that the byte really changes.
  otherTitle[2] = otherTitle[2] == 'X' ? 'Y' : 'X';
  const std::string lfEnds = archive_test::WithLineEnds(good, "\n");
  const std::string doubledCr = archive_test::WithLineEnds(good, "\r\r\n");
  // The title line starts at 2, holds 80 characters and ends in 2 more, so the count line starts
  // at 84. This finds the CR that ends it.
  const std::size_t countEnd = good.find("\r\n", 2 + 80 + 2);
  std::string otherHertz = good;
  otherHertz[countEnd - 1] = 'X';
  std::string rowWithoutBlank = good;
  rowWithoutBlank[rowsStart] = '0';
  // An overflowed field shows asterisks; the row is still one of the program's.
  std::string asterisks = good;
  // Overwrites the second field of the first row with as many asterisks as it is wide, so that
  // every later offset stays the same.
  asterisks.replace(rowsStart + averages::ROW_FIRST_FIELD + averages::ROW_FIELD_WIDTH,
                    averages::ROW_FIELD_WIDTH, averages::ROW_FIELD_WIDTH, '*');
  struct Case {
    const char* name;
    std::string stored;
    StoredState state;
    const char* detail;
  };
  const Case cases[] = {
      {"complete", good, StoredState::COMPLETE, ""},
      {"empty", "", StoredState::INCOMPLETE, "empty"},
      {"header only", good.substr(0, rowsStart), StoredState::INCOMPLETE, "0 of 4 rows"},
      {"two rows", good.substr(0, rowsStart + 2 * 75), StoredState::INCOMPLETE, "2 of 4 rows"},
      {"a row cut", good.substr(0, rowsStart + 2 * 75 + 40), StoredState::INCOMPLETE,
       "2 of 4 rows"},
      {"last row cut", good.substr(0, good.size() - 10), StoredState::INCOMPLETE, "3 of 4 rows"},
      {"cut after the count line", good.substr(0, countEnd), StoredState::INCOMPLETE,
       "0 of 4 rows"},
      {"cut between a row's CR and LF", good.substr(0, rowsStart + 2 * 75 + 74),
       StoredState::INCOMPLETE, "2 of 4 rows"},
      {"a cut count line of another count", good.substr(0, 2 + 80 + 2) + "99", StoredState::FOREIGN,
       "line 3: not the run's point-count line"},
      {"a cut title of another run", otherTitle.substr(0, 12), StoredState::FOREIGN,
       "line 2: another title than the run's"},
      {"cut after a whole row", good.substr(0, rowsStart + 2 * 75 + averages::ROW_LENGTH),
       StoredState::INCOMPLETE, "2 of 4 rows"},
      {"another unit after the frequency", otherHertz, StoredState::FOREIGN,
       "line 3: not the run's point-count line"},
      {"a row without its leading blank", rowWithoutBlank, StoredState::FOREIGN,
       "line 5: not a row of averages"},
      {"a field of asterisks", asterisks, StoredState::COMPLETE, ""},
      {"title cut", good.substr(0, 12), StoredState::INCOMPLETE, "0 of 4 rows"},
      {"cut before the title's CR", good.substr(0, 2 + 80), StoredState::INCOMPLETE, "0 of 4 rows"},
      {"another title", otherTitle, StoredState::FOREIGN, "line 2: another title than the run's"},
      {"LF line ends", lfEnds, StoredState::TRANSFER_DAMAGE, "LF instead of CR LF"},
      {"CR CR LF line ends", doubledCr, StoredState::TRANSFER_DAMAGE, "CR CR LF instead of CR LF"},
      {"last CR LF missing", good.substr(0, good.size() - 2), StoredState::TRANSFER_DAMAGE,
       "no CR LF after the last line"},
      {"last LF missing", good.substr(0, good.size() - 1), StoredState::TRANSFER_DAMAGE,
       "no CR LF after the last line"},
      {"cut copy with LF ends", lfEnds.substr(0, lfEnds.size() / 2), StoredState::INCOMPLETE,
       "0 of 4 rows"},
      {"a row too many", good + good.substr(rowsStart, 75), StoredState::FOREIGN,
       "line 9: more lines than the run's 4 rows"},
      {"text", "just some notes\r\n", StoredState::FOREIGN, "line 1: the first line is not empty"},
      {"CR CR CR LF line ends", archive_test::WithLineEnds(good, "\r\r\r\n"), StoredState::FOREIGN,
       "line 1: holds a CR"},
      {"a CR inside a row", good.substr(0, rowsStart + 20) + "\r" + good.substr(rowsStart + 21),
       StoredState::FOREIGN, "line 5: holds a CR"},
      {"a last line longer than a row", good.substr(0, rowsStart + 3 * 75) + std::string(80, ' '),
       StoredState::FOREIGN, "line 8: not a row of averages"},
      {"Ctrl-Z after it", good + "\x1a", StoredState::TRANSFER_DAMAGE, "trailing Ctrl-Z"},
      {"LF ends and NUL padding", lfEnds + std::string(512, '\0'), StoredState::TRANSFER_DAMAGE,
       "LF instead of CR LF, NUL padding"},
  };
  for (const Case& c : cases) {
    runfiles::StoredCheck check = CheckStoredAverages(c.stored, heading);
    EXPECT_EQ(check.state, c.state) << c.name;
    // The detail is compared word for word because the verbs print it in their own messages.
    EXPECT_EQ(check.detail, c.detail) << c.name;
  }
}

TEST(CheckStoredAverages, TheCountLineMustStateTheRunsCount) {
  const RealRun& run = FourPointRun();
  RunHeading heading = ReadRunHeading(run.description);
  // The file states 4 points, so only the heading is changed here: the rows are whole, yet the
  // count line no longer matches.
  heading.pointCount = 5;
  runfiles::StoredCheck check = CheckStoredAverages(run.averages, heading);
  EXPECT_EQ(check.state, StoredState::FOREIGN);
  EXPECT_EQ(check.detail, "line 3: not the run's point-count line");
  // Without a count from the description no file can be matched to the run, so even the good one
  // is FOREIGN.
  heading.pointCount.reset();
  EXPECT_EQ(CheckStoredAverages(run.averages, heading).state, StoredState::FOREIGN);
}

}  // namespace
