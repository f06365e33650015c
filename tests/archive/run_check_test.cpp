// The findings of a run check on crafted runs: each kind of fault in the run description,
// the sample file and the averages file, and clean runs that give none.
#include "archive/checks/run_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "run_check_support.h"

namespace {

using archive::Level;
using check_support::ConstantPointBytes;
using check_support::Folder;

// The two ends of the 32-bit range, which the check reports as suspicious in any block. A case
// below that must reach far down without setting off that finding uses LOWEST + 1 instead.
constexpr std::int32_t LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t HIGHEST = std::numeric_limits<std::int32_t>::max();

// A run of make-run in the folder: NAME.DT1 and NAME.DT2 of the given point count.
void MakeRun(const Folder& folder, const std::string& name, int points) {
  // The generator is the real program, started in the folder, so the bare file names land there. A
  // fatal assertion leaves only this helper, which must return void for it; the calling test still
  // goes on after a failure.
  check_support::CommandResult made =
      check_support::RunIn(folder, MAKE_RUN_PATH,
                           {"--points", std::to_string(points), "--expect", name + ".expect",
                            name + ".DT1", name + ".DT2"});
  ASSERT_EQ(made.status, 0) << made.err;
}

// Sets a path only for a file that exists at the time of the call, so a missing file leaves its
// field as it was made and the check can report it as absent. Call it again after averaging, or
// the new .TAV is not seen.
archive::RunFiles FilesOf(const Folder& folder, const std::string& name) {
  archive::RunFiles files;
  files.label = name;
  // Each pair carries a pointer to a field of files, so the assignment in the loop fills the
  // result itself although the pairs are copies.
  for (auto [extension, path] :
       {std::pair{".DT1", &files.description}, std::pair{".DT2", &files.samples},
        std::pair{".TAV", &files.averages}}) {
    // A FIFO exists too, so it is handed to the check like an ordinary file; the test of irregular
    // files relies on this.
    if (std::filesystem::exists(folder.Path() / (name + extension))) {
      *path = folder / (name + extension);
    }
  }
  return files;
}

// The one finding whose text holds part; a failure when there is none or more.
const archive::Finding* FindingWith(const archive::RunCheck& check, const std::string& part) {
  // The result points into check.findings and is good only while that RunCheck lives unchanged.
  const archive::Finding* found = nullptr;
  for (const archive::Finding& finding : check.findings) {
    if (finding.what.find(part) == std::string::npos) continue;
    // These are EXPECT and not ASSERT because the function returns a value, which a fatal
    // assertion does not allow. With several matches the last one is returned, and the test is
    // already marked as failed.
    EXPECT_EQ(found, nullptr) << "two findings hold \"" << part << "\"";
    found = &finding;
  }
  // Null is still returned after this failure, so a caller that reads the finding must assert on
  // the pointer first.
  EXPECT_NE(found, nullptr) << "no finding holds \"" << part << "\"";
  return found;
}

// One line per finding, as "level: text". It serves as the message of failed assertions, and some
// tests search it to prove that a finding is absent.
std::string AllFindings(const archive::RunCheck& check) {
  std::string text;
  for (const archive::Finding& finding : check.findings) {
    text += std::string(archive::LevelName(finding.level)) + ": " + finding.what + "\n";
  }
  return text;
}

// A description of n points at 1, 2, 3 ... mm with plain constants.
std::string PlainDescription(int n, const std::vector<std::string>& positionFields = {}) {
  // The count takes three columns, so -99 just fills them. The six constants after it take eleven
  // columns each, which puts the third one at column 3 + 2 * 11 + 1 = 26.
  char count[8];
  std::snprintf(count, sizeof count, "%3d", n);
  std::string countLine = std::string(count) + "        0.0        0.0        1.0        1.0" +
                          "        1.0        2.5";
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; i < n; ++i) {
    // Given fields replace the first positions, and the rest are counted on: with none given,
    // point 3 is at 3.0E-3 m.
    std::string field = i < static_cast<int>(positionFields.size())
                            ? positionFields[static_cast<std::size_t>(i)]
                            : std::to_string(i + 1) + ".0E-3";
    // Right-aligned in ten columns. A field must not be longer than ten characters: the unsigned
    // subtraction would wrap and ask for an enormous string.
    line += std::string(10 - field.size(), ' ') + field;
    // Seven positions to a line, with the last line cut short: 12 points give lines of 7 and 5.
    // When n is a multiple of seven both conditions hold at once, and the line is still added just
    // once.
    if (i % 7 == 6 || i + 1 == n) {
      lines.push_back(line);
      line.clear();
    }
  }
  // With a count of 0 or -99 the loop makes no line, so one empty position line is added in its
  // place.
  if (n < 1) lines.push_back("");
  return check_support::DescriptionText("CRAFTED RUN", countLine, lines);
}

TEST(RunCheck, CleanRunsFromTheGeneratorAreOk) {
  Folder folder;
  MakeRun(folder, "RUN", 12);
  archive::RunCheck before = archive::CheckRun(FilesOf(folder, "RUN"));
  EXPECT_EQ(archive::WorstLevel(before), Level::OK) << AllFindings(before);
  FindingWith(before, "title \"Flat plate");
  // Compared whole, because "12 points" is also part of "exactly what 12 points need", and
  // FindingWith would fail on two matches.
  EXPECT_TRUE(std::any_of(before.findings.begin(), before.findings.end(),
                          [](const archive::Finding& f) { return f.what == "12 points"; }));
  FindingWith(before,
              "U offset -1, V offset -0.0625, U factor 2.5, V factor 1.75, count factor "
              "0.00390625, frequency 1.024");
  FindingWith(before, "rising steadily");
  FindingWith(before, "exactly what 12 points need");
  // A single position neither rises nor falls.
  MakeRun(folder, "ONE", 1);
  // The RunCheck is a temporary here, so the pointer FindingWith returns is dead after this
  // statement and must stay unused.
  FindingWith(archive::CheckRun(FilesOf(folder, "ONE")), "one position, ");
  FindingWith(before, "not averaged yet");
  // Fatal, since the next line reads through samples.
  ASSERT_TRUE(before.samples);
  EXPECT_EQ(before.samples->points.size(), 12u);

  // Averaging writes RUN.TAV into the folder. The files are then gathered anew, and the finding
  // about averages changes from "not averaged yet" to a count of points.
  ASSERT_EQ(check_support::Average(folder, "RUN").status, 0);
  archive::RunCheck after = archive::CheckRun(FilesOf(folder, "RUN"));
  EXPECT_EQ(archive::WorstLevel(after), Level::OK) << AllFindings(after);
  FindingWith(after, "averages file of 12 points, every value shown");
}

TEST(RunCheck, SampleFileOfTheWrongSize) {
  Folder folder;
  MakeRun(folder, "SHORT", 12);
  // A point takes 5 blocks of 512 samples of 4 bytes, 10240 bytes in all. The file keeps eleven
  // whole points and 5000 bytes of the twelfth, so point 12 is the one that fails and eleven are
  // still read.
  std::filesystem::resize_file(folder.Path() / "SHORT.DT2", 11 * 10240 + 5000);
  archive::RunCheck shortRun = archive::CheckRun(FilesOf(folder, "SHORT"));
  EXPECT_EQ(archive::WorstLevel(shortRun), Level::ERROR);
  const archive::Finding* shortFinding = FindingWith(shortRun, "point 12 cannot be read");
  ASSERT_NE(shortFinding, nullptr);
  EXPECT_EQ(shortFinding->points, std::vector<int>{12});
  EXPECT_EQ(shortRun.samples->points.size(), 11u);
  // The program agrees.
  EXPECT_NE(check_support::Average(folder, "SHORT").err.find("F6501: READ(SHORT.DT2)"),
            std::string::npos);

  // A 12-point run given a 999-point sample file: the program takes it silently.
  MakeRun(folder, "BIG", 999);
  MakeRun(folder, "LONG", 12);
  // LONG keeps its own description of 12 points and gets the samples of 999.
  std::filesystem::copy_file(folder.Path() / "BIG.DT2", folder.Path() / "LONG.DT2",
                             std::filesystem::copy_options::overwrite_existing);
  archive::RunCheck longRun = archive::CheckRun(FilesOf(folder, "LONG"));
  EXPECT_EQ(archive::WorstLevel(longRun), Level::WARNING) << AllFindings(longRun);
  // A record is one block of 2048 bytes, five to a point: (999 - 12) * 5 = 4935 records are left
  // over. They make up whole points, which is why the finding can name a run of 999 points.
  const archive::Finding* surplus =
      FindingWith(longRun, "4935 surplus records after the last point");
  ASSERT_NE(surplus, nullptr);
  EXPECT_NE(
      surplus->what.find("the samples of 999 points, so probably the sample file of another run"),
      std::string::npos);
  EXPECT_EQ(check_support::Average(folder, "LONG").status, 0);

  // Now the surplus is one record of 2048 bytes and 7 bytes more. That is no whole number of
  // points, so the finding words its guess differently.
  std::filesystem::resize_file(folder.Path() / "LONG.DT2", 12 * 10240 + 2048 + 7);
  archive::RunCheck partial = archive::CheckRun(FilesOf(folder, "LONG"));
  FindingWith(partial, "1 surplus record and 7 bytes more after the last point: probably not");
}

TEST(RunCheck, PointCountsTheProgramAcceptsButThatMakeNoRun) {
  // Both counts fit the three columns of the count field, so they are read without a field error
  // and the check has to object by itself.
  for (int count : {0, -99}) {
    SCOPED_TRACE(count);
    Folder folder;
    folder.Write("R.DT1", PlainDescription(count));
    folder.Write("R.DT2", "");
    archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
    EXPECT_EQ(archive::WorstLevel(check), Level::ERROR);
    const archive::Finding* finding =
        FindingWith(check, "point count " + std::to_string(count) + ": the program accepts it");
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->level, Level::ERROR);
    // The real program ends with status 0 on the same files, so nobody would learn of the fault
    // from it; this keeps the wording of the finding true.
    EXPECT_EQ(check_support::Average(folder, "R").status, 0) << "the program accepts it";
  }
}

TEST(RunCheck, RawSamplesThatTheAveragingCannotTakeAsTheyAre) {
  struct Case {
    const char* name;
    std::string point2;  // the second of three points; the others are ordinary
    std::string finding;
    Level level;
  };
  // Lists shorter than 512 samples are repeated to fill a block. Each entry of squares is the
  // square of its partner in varying plus 1, such as 3000 * 3000 + 1 = 9000001, so c - a*a is 1 at
  // every sample and the mean stays above 0.
  std::vector<std::int32_t> varying = {100, -250, 3000, 7};
  // Squares of the varying samples and a little more: moments above 0.
  std::vector<std::int32_t> squares = {10001, 62501, 9000001, 50};
  std::string ordinary = check_support::PointBytes({varying, varying, squares, squares, varying});
  // Each case spoils point 2 in one way and avoids graver findings. A stuck block C holds 9000001,
  // the largest of the squares, so that the mean of c - a*a stays positive. The wrap limit lies
  // between 46340, whose square 2147395600 fits 32 bits, and 46341, whose square 2147488281 does
  // not. For the differences, a = 46340 is still allowed, but c = LOWEST + 1 less its square is
  // about -4.29e9, far out of range.
  const std::vector<Case> cases = {
      {"block C stuck", check_support::PointBytes({varying, varying, {9000001}, squares, varying}),
       "block C stuck at one value in point 2 (of 3)", Level::WARNING},
      {"32-bit extremes",
       check_support::PointBytes({varying, varying, {1, HIGHEST}, squares, varying}),
       "samples at the 32-bit extremes (-2147483648 or 2147483647) in point 2", Level::WARNING},
      {"lowest extreme in block E",
       check_support::PointBytes({varying, {0}, squares, squares, {LOWEST, 5}}), "32-bit extremes",
       Level::WARNING},
      {"squares that wrap",
       check_support::PointBytes({{46341, -5}, varying, squares, squares, varying}),
       "samples of U or V beyond \u00b146340 in point 2: their squares and products wrap around",
       Level::ERROR},
      {"V squares that wrap",
       check_support::PointBytes({varying, {-46341, 5}, squares, squares, varying}),
       "samples of U or V beyond \u00b146340 in point 2", Level::ERROR},
      {"differences that wrap",
       check_support::PointBytes({{46340, 1}, varying, {LOWEST + 1, 5}, squares, varying}),
       "terms c - a\u00b2, d - b\u00b2 or e - ab beyond the 32-bit range in point 2", Level::ERROR},
      {"block C below the squares of A",
       check_support::PointBytes({varying, varying, {5, 6}, squares, varying}),
       "u'u' will be negative in point 2: the mean of c - a*a over the samples is below 0",
       Level::ERROR},
      {"block D below the squares of B",
       check_support::PointBytes({varying, varying, squares, {0, 1}, varying}),
       "v'v' will be negative in point 2", Level::ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    folder.Write("R.DT1", PlainDescription(3));
    folder.Write("R.DT2", ordinary + c.point2 + ordinary);
    archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
    const archive::Finding* finding = FindingWith(check, c.finding);
    ASSERT_NE(finding, nullptr) << AllFindings(check);
    EXPECT_EQ(finding->level, c.level);
    // Points are counted from 1, and the ordinary points on both sides must not be named.
    EXPECT_EQ(finding->points, std::vector<int>{2});
    // The worst level equals that of the case, so the ordinary points and the other blocks add
    // nothing graver.
    EXPECT_EQ(archive::WorstLevel(check), c.level) << AllFindings(check);
  }
}

TEST(RunCheck, RangesOfEachPointAndChannel) {
  Folder folder;
  folder.Write("R.DT1", PlainDescription(2));
  // Blocks C and D lie below the squares of A and B, so this run is not a clean one. The test
  // therefore asks for the ranges alone and not for the worst level.
  folder.Write("R.DT2", check_support::PointBytes({{-3, 9}, {20, 40}, {1, 2}, {1, 2}, {1, 2}}) +
                            check_support::PointBytes({{-8, 4}, {10, 70}, {1, 2}, {1, 2}, {1, 2}}));
  archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
  ASSERT_TRUE(check.samples);
  ASSERT_EQ(check.samples->points.size(), 2u);
  // Indexes start at 0: points[1] is the second point, and blocks[0] and blocks[1] are A and B,
  // the channels U and V.
  EXPECT_EQ(check.samples->points[1].blocks[0].smallest, -8);
  EXPECT_EQ(check.samples->points[1].blocks[0].largest, 4);
  EXPECT_EQ(check.samples->points[0].blocks[1].largest, 40);
  // The ranges of the whole file join those of the points: U runs from -3 to 9 and from -8 to 4,
  // together from -8 to 9.
  FindingWith(check, "raw samples of U (block A) from -8 to 9, of V (block B) from 10 to 70");
}

// Export's uncertainties read the U and V channels through the same reader: blocks A and
// B of every point the file holds whole, in the order the samples were taken.
TEST(RunCheck, ChannelSamplesAreBlocksAAndBOfEachWholePoint) {
  Folder folder;
  std::string second = check_support::PointBytes({{-8, 4}, {10, 70}, {1, 2}, {3}, {5}});
  // Two whole points and the first 3000 bytes of a third. Three points are asked for below; the
  // cut one is dropped without making the read a failure.
  folder.Write("R.DT2", check_support::PointBytes({{-3, 9}, {20, 40}, {1, 2}, {1, 2}, {1, 2}}) +
                            second + second.substr(0, 3000));
  archive::ChannelRead read = archive::ReadChannelSamples((folder.Path() / "R.DT2").string(), 3);
  ASSERT_TRUE(read.readable) << read.reason;
  ASSERT_EQ(read.points.size(), 2u);
  for (const archive::ChannelSamples& point : read.points) {
    EXPECT_EQ(point.u.size(), 512u);
    EXPECT_EQ(point.v.size(), 512u);
  }
  // The third sample is the first value again, which shows both the order of the samples and the
  // repeating of a short list.
  EXPECT_EQ(std::vector<std::int32_t>(read.points[1].u.begin(), read.points[1].u.begin() + 3),
            (std::vector<std::int32_t>{-8, 4, -8}));
  EXPECT_EQ(std::vector<std::int32_t>(read.points[1].v.begin(), read.points[1].v.begin() + 3),
            (std::vector<std::int32_t>{10, 70, 10}));
  // 512 is even, so a list of two values ends a block on its second.
  EXPECT_EQ(read.points[0].v.back(), 40);
  archive::ChannelRead missing = archive::ReadChannelSamples((folder.Path() / "N.DT2").string(), 1);
  EXPECT_FALSE(missing.readable);
  EXPECT_EQ(missing.reason, "no such file");
}

TEST(RunCheck, PositionsOutOfStepAndFrequencyTooLargeToShow) {
  Folder folder;
  std::string description = PlainDescription(4, {"1.0E-3", "3.0E-3", "2.0E-3", "4.0E-3"});
  // The CR LF in the search text ties it to the last field of the count line. Only the eleven
  // characters of the field are replaced, so the line end stays.
  description.replace(description.find("        2.5\r\n"), 11, "       25.0");
  folder.Write("R.DT1", description);
  archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
  // Point 3 is named because it is the first to break the rise from 0.001 to 0.003 m.
  const archive::Finding* positions = FindingWith(
      check,
      "positions from 0.001 to 0.004 m, neither rising nor falling steadily: point 3 is at "
      "0.002 m after 0.003 m");
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(positions->level, Level::WARNING);
  FindingWith(check, "frequency 25: the averages file shows it as *****");
  FindingWith(check, "no sample file");
}

// The count line's frequency field holds -0.999 to 9.999; a value that rounds past either
// end shows as asterisks, and only such a value is warned of.
TEST(RunCheck, WarnsOfAFrequencyExactlyWhenItsFieldOverflows) {
  // The field is five characters wide with three decimals. 9.9994 rounds to 9.999 and fits, while
  // 9.9996 becomes 10.000, six characters; likewise -0.9994 gives -0.999 but -0.9996 gives -1.000.
  // Each text is eleven characters long, as wide as the field it replaces.
  const struct {
    const char* field;
    bool warned;
  } cases[] = {{"     9.9994", false},
               {"     9.9996", true},
               {"    -0.9994", false},
               {"    -0.9996", true},
               {"        0.0", false}};
  for (const auto& each : cases) {
    Folder folder;
    std::string description = PlainDescription(1);
    description.replace(description.find("        2.5\r\n"), 11, each.field);
    folder.Write("R.DT1", description);
    archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
    const std::string warning =
        ": the averages file shows it as ***** (it holds -0.999 to 9.999; "
        "kHz given as Hz?)";
    const bool warned =
        std::any_of(check.findings.begin(), check.findings.end(), [&](const archive::Finding& f) {
          // rfind from position 0 can match only at the very start, so this tests that the finding
          // begins with "frequency ".
          return f.level == Level::WARNING && f.what.rfind("frequency ", 0) == 0 &&
                 f.what.find(warning) != std::string::npos;
        });
    EXPECT_EQ(warned, each.warned) << each.field;
  }
}

TEST(RunCheck, FieldFailuresCarryLineColumnAndError) {
  Folder folder;
  std::string description = PlainDescription(3);
  // The offsets before it are 0.0, so the first place with two 1.0 fields in a row is the U
  // factor. Only the first of the two is overwritten, with text of the same width, so the columns
  // after it do not move.
  description.replace(description.find("        1.0        1.0"), 11, "     1.0e+X");
  folder.Write("R.DT1", description);
  archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
  EXPECT_EQ(archive::WorstLevel(check), Level::ERROR);
  const archive::Finding* finding = FindingWith(check, "run-time error F6103");
  ASSERT_NE(finding, nullptr);
  ASSERT_TRUE(finding->field);
  EXPECT_EQ(finding->field->line, 3);
  // Columns count from 1: the count takes 3 and the two offsets 11 each, so the U factor begins at
  // 26, at its leading blanks and not at its first digit.
  EXPECT_EQ(finding->field->column, 26);
  EXPECT_EQ(finding->what,
            "line 3, column 26, U factor \"     1.0e+X\": the program stops with run-time error "
            "F6103 (invalid REAL): characters are left over after the number, or an exponent "
            "mark (E or D) has no digits");
}

// Random samples give moments that no real flow has; the program writes them silently.
TEST(RunCheck, ResultsThatCannotBeRight) {
  Folder folder;
  folder.Write("R.DT1", PlainDescription(3));
  // The outcome does not hang on the exact numbers drawn. Block C averages near 0 while the
  // squares of A average near 30000 * 30000 / 3, about 3e8, so the mean of c - a*a is far below 0.
  // The largest square, 9e8, still fits 32 bits, so nothing wraps.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int32_t> any(-30000, 30000);
  std::vector<std::vector<std::int32_t>> blocks(5, std::vector<std::int32_t>(512));
  std::string samples;
  for (int point = 0; point < 3; ++point) {
    for (auto& block : blocks) {
      for (auto& value : block) value = any(random);
    }
    samples += check_support::PointBytes(blocks);
  }
  folder.Write("R.DT2", samples);
  // Told from the samples before averaging, and then borne out by the program's results.
  archive::RunCheck before = archive::CheckRun(FilesOf(folder, "R"));
  FindingWith(before, "u'u' will be negative in points 1-3");
  FindingWith(before, "v'v' will be negative in points 1-3");
  ASSERT_EQ(check_support::Average(folder, "R").status, 0);
  archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
  EXPECT_EQ(archive::WorstLevel(check), Level::ERROR);
  // This wording belongs to the finding made from the averages file; the forecast from the samples
  // says "will be negative" and does not match.
  const archive::Finding* negative = FindingWith(check, "u'u' negative in points 1-3 of");
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->points, (std::vector<int>{1, 2, 3}));

  // Asterisks where a value did not fit its field.
  std::string averages = folder.Read("R.TAV");
  // Finds the unit at the end of the heading, then the line end after it; 2 more skips the CR LF
  // and gives the start of the row of point 1.
  std::size_t row = averages.find("\r\n", averages.find("(mm.mm/s/s)")) + 2;
  // A row opens with a blank and twelve columns for Y, so U starts at offset 13. Twelve asterisks
  // for twelve characters keep the other columns in place.
  averages.replace(row + 13, 12, std::string(12, '*'));
  folder.Write("R.TAV", averages);
  // Assigning to check replaces its findings, so negative must not be used from here on.
  check = archive::CheckRun(FilesOf(folder, "R"));
  const archive::Finding* stars = FindingWith(check, "shows asterisks");
  ASSERT_NE(stars, nullptr);
  EXPECT_NE(stars->what.find("for U in point 1"), std::string::npos) << stars->what;
  EXPECT_EQ(stars->level, Level::WARNING);

  // An averages file of another run.
  MakeRun(folder, "OTHER", 5);
  ASSERT_EQ(check_support::Average(folder, "OTHER").status, 0);
  // Replaces the averages file with asterisks by a sound one of 5 points, so the mismatch with the
  // 3 points of the description is what is left to find in it.
  std::filesystem::copy_file(folder.Path() / "OTHER.TAV", folder.Path() / "R.TAV",
                             std::filesystem::copy_options::overwrite_existing);
  check = archive::CheckRun(FilesOf(folder, "R"));
  FindingWith(check,
              "the averages file has 5 points, the run description 3: it was not made "
              "from this run");
}

// A FIFO in place of a file of the run would block a reader, or never end.
TEST(RunCheck, FilesThatAreNotRegularAreNotRead) {
  Folder folder;
  folder.Write("R.DT1", PlainDescription(2));
  // Nothing ever opens these for writing, so a check that opened one in the usual blocking way
  // would hang here instead of failing.
  ASSERT_EQ(mkfifo((folder / "R.DT2").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder / "R.TAV").c_str(), 0600), 0);
  archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
  FindingWith(check, "the sample file cannot be read (not a regular file)");
  FindingWith(check, "the averages file cannot be read (not a regular file)");
  EXPECT_EQ(archive::WorstLevel(check), Level::ERROR);
}

// Asterisks in many places are listed as ranges, at most six of them and then a count.
TEST(RunCheck, AsterisksAreListedAsAFewRangesAndACount) {
  // Builds an averages file of 15 points with asterisks for U in the starred ones and returns the
  // findings as text. The null second argument stands for no run to compare with, so the text is
  // judged by itself.
  auto averages = [](const std::string& frequency, const std::vector<int>& starred) {
    std::string text = "\r\nSTARS\r\n   15 Y points   Freq " + frequency +
                       " Hz\r\n     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        "
                       "u`v` (mm.mm/s/s) \r\n";
    for (int point = 1; point <= 15; ++point) {
      bool star = std::find(starred.begin(), starred.end(), point) != starred.end();
      char y[16];
      std::snprintf(y, sizeof y, "%12.4E", static_cast<double>(point));
      // Both choices are twelve characters wide, so a starred row keeps its columns.
      text += std::string(" ") + y + (star ? std::string(12, '*') : "  1.0000E+04") +
              "  1.0000E+01  4.0000E+06  1.0000E+06  2.0000E+05\r\n";
    }
    std::vector<archive::Finding> findings;
    archive::CheckAverages(text, nullptr, findings);
    std::string all;
    for (const archive::Finding& finding : findings) {
      all += std::string(archive::LevelName(finding.level)) + ": " + finding.what + "\n";
    }
    return all;
  };
  struct Case {
    std::vector<int> starred;
    std::string listed;
  };
  // The limit counts ranges and not points: 11 and 12 join into one, so the fifth case has seven
  // ranges and leaves 1 over, while the sixth has eight and leaves 2. Up to six ranges are listed
  // in full, with "and" before the last.
  for (const Case& test : std::vector<Case>{
           {{4}, "for U in point 4"},
           {{5, 6}, "for U in points 5-6"},
           {{1, 2, 3, 7}, "for U in points 1-3 and 7"},
           {{1, 3, 5, 7, 9, 11}, "for U in points 1, 3, 5, 7, 9 and 11"},
           {{1, 3, 5, 7, 9, 11, 12, 15}, "for U in points 1, 3, 5, 7, 9, 11-12 and 1 more ranges"},
           {{1, 3, 5, 7, 9, 11, 13, 15}, "for U in points 1, 3, 5, 7, 9, 11 and 2 more ranges"},
       }) {
    std::string findings = averages("2.500", test.starred);
    // The line end in the search text makes sure that nothing follows the list.
    EXPECT_NE(findings.find("warning: the averages file shows asterisks (a value too large for "
                            "its field) " +
                            test.listed + "\n"),
              std::string::npos)
        << findings;
    EXPECT_EQ(findings.find("frequency"), std::string::npos) << findings;
  }
  EXPECT_NE(averages("*****", {}).find("warning: the averages file shows the frequency as *****\n"),
            std::string::npos)
      << averages("*****", {});
}

// A count factor of 0 runs, but no velocity or moment then means anything.
TEST(RunCheck, ACountFactorOfZeroIsAWarning) {
  Folder folder;
  // Written out by hand because PlainDescription fixes the count factor, the fifth number after
  // the count, at 1.0.
  folder.Write("R.DT1", check_support::DescriptionText(
                            "CRAFTED RUN",
                            "  3        0.0        0.0        1.0        1.0        0.0        2.5",
                            {"    1.0E-3    2.0E-3    3.0E-3"}));
  archive::RunCheck check = archive::CheckRun(FilesOf(folder, "R"));
  const archive::Finding* zero = FindingWith(
      check, "count factor 0: every velocity is minus its offset and every moment is 0");
  ASSERT_NE(zero, nullptr) << AllFindings(check);
  EXPECT_EQ(zero->level, Level::WARNING);
  folder.Write("R.DT1", PlainDescription(3));
  // The search is for part of a text, so it would also match a factor such as 0.5; it proves
  // something only because the plain factor is 1.
  EXPECT_EQ(AllFindings(archive::CheckRun(FilesOf(folder, "R"))).find("count factor 0"),
            std::string::npos);
}

}  // namespace
