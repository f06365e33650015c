// traverse-archive repair on real directories: only transfer damage is undone, only into a
// file that is then the program's own to the byte, and never over a file unless asked.
#include <gtest/gtest.h>

#include <map>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace archive_test;

// Drops every CR, not just those before an LF. The text is taken by value, so the caller's good
// copy stays whole.
std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Seven runs, each with its own kind of averages file. Four carry transfer damage that can be
// undone (lf, ctrlz, pad, both), ok is intact, and digit and cut differ in content, which repair
// must leave alone. Each test gets a fresh archive.
class RepairVerb : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& dir = archive_.Path();
    for (const char* stem : {"lf", "ctrlz", "pad", "both", "ok", "digit", "cut"}) {
      MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 3);
      std::string good = archive_test::AveragesOf(dir / (std::string(stem) + ".DT1"),
                                                  dir / (std::string(stem) + ".DT2"));
      good_[stem] = good;
    }
    // digit changes the byte at offset 200 to 9, or to 8 if it is a 9 already, so the file always
    // differs while its length stays the same. cut loses its last 40 bytes.
    stored_ = {
        {"lf", WithoutCarriageReturns(good_["lf"])},
        {"ctrlz", good_["ctrlz"] + "\x1a"},
        {"pad", good_["pad"] + std::string(5, '\0')},
        {"both", WithoutCarriageReturns(good_["both"]) + "\x1a\x1a"},
        {"ok", good_["ok"]},
        {"digit", good_["digit"].substr(0, 200) + (good_["digit"][200] == '9' ? "8" : "9") +
                      good_["digit"].substr(201)},
        {"cut", good_["cut"].substr(0, good_["cut"].size() - 40)},
    };
    for (const auto& [stem, bytes] : stored_) WriteBytes(dir / (stem + ".TAV"), bytes);
  }

  ScratchDirectory archive_;
  // The averages expected for each run, by stem: what a repaired file must equal to the byte.
  std::map<std::string, std::string> good_;
  // The bytes put into the archive, by stem: what a file that is not repaired must still hold.
  std::map<std::string, std::string> stored_;
};

TEST_F(RepairVerb, CopiesGoBelowTheTargetAndTheArchiveIsNotTouched) {
  ScratchDirectory target;
  archive_test::ToolResult result =
      RunTool({"repair", "--to", target.Path().string(), "-j", "2", "."}, archive_.Path());
  // Two runs that cannot be repaired are enough for status 1, although four others succeed.
  EXPECT_EQ(result.status, 1);
  const std::string to = target.Path().string() + "/";
  // The runs are expected in name order, also with -j 2. A file with two kinds of damage names
  // both in one line.
  EXPECT_EQ(result.output, "both: repaired (LF instead of CR LF, trailing Ctrl-Z) into " + to +
                               "both.TAV\n"
                               "ctrlz: repaired (trailing Ctrl-Z) into " +
                               to +
                               "ctrlz.TAV\n"
                               "cut: not repaired: truncated\n"
                               "digit: not repaired: different\n"
                               "lf: repaired (LF instead of CR LF) into " +
                               to +
                               "lf.TAV\n"
                               "ok: identical, nothing to repair\n"
                               "pad: repaired (NUL padding) into " +
                               to +
                               "pad.TAV\n"
                               "7 runs: 4 repaired, 1 undamaged, 2 not repaired\n");
  // Neither the intact run nor the two refused ones may leave a copy, and no temporary file may
  // remain.
  EXPECT_EQ(archive_test::Names(target.Path()),
            (std::vector<std::string>{"both.TAV", "ctrlz.TAV", "lf.TAV", "pad.TAV"}));
  for (const char* stem : {"both", "ctrlz", "lf", "pad"}) {
    EXPECT_EQ(ReadBytes(target.Path() / (std::string(stem) + ".TAV")), good_[stem]) << stem;
  }
  for (const auto& [stem, bytes] : stored_) {
    EXPECT_EQ(ReadBytes(archive_.Path() / (stem + ".TAV")), bytes) << stem;
  }

  // A copy already there is kept: repair never replaces a file below the target.
  WriteBytes(target.Path() / "lf.TAV", "mine");
  archive_test::ToolResult again =
      RunTool({"repair", "--to", target.Path().string(), "lf.DT1"}, archive_.Path());
  // An existing copy counts as a run not repaired, even though the same damage was undone a moment
  // ago.
  EXPECT_EQ(again.status, 1);
  // rfind from position 0 can only match at the start, so this checks how the output begins and
  // leaves the rest open.
  EXPECT_EQ(again.output.rfind("lf: not repaired: " + to + "lf.TAV: cannot write: file exists", 0),
            0u)
      << again.output;
  EXPECT_EQ(ReadBytes(target.Path() / "lf.TAV"), "mine");

  // A run named through ".." still has its copy below the target.
  const std::string up = "../" + archive_.Path().filename().string() + "/ctrlz.DT1";
  archive_test::ToolResult named = RunTool({"repair", "--to", "copies", up}, target.Path());
  EXPECT_EQ(named.status, 0) << named.output;
  EXPECT_EQ(ReadBytes(target.Path() / "copies" / archive_.Path().filename() / "ctrlz.TAV"),
            good_["ctrlz"]);
}

TEST_F(RepairVerb, InPlaceReplacesOnlyWhatVerifyThenCallsIdentical) {
  archive_test::ToolResult result = RunTool({"repair", "-q", "--in-place", "."}, archive_.Path());
  EXPECT_EQ(result.status, 1);
  // With -q only the runs that were not repaired and the totals are printed.
  EXPECT_EQ(result.output,
            "cut: not repaired: truncated\n"
            "digit: not repaired: different\n"
            "7 runs: 4 repaired, 1 undamaged, 2 not repaired\n");
  // ok belongs in this list too: an undamaged file must come through with its bytes unchanged.
  for (const char* stem : {"both", "ctrlz", "lf", "pad", "ok"}) {
    EXPECT_EQ(ReadBytes(archive_.Path() / (std::string(stem) + ".TAV")), good_[stem]) << stem;
  }
  for (const char* stem : {"cut", "digit"}) {
    EXPECT_EQ(ReadBytes(archive_.Path() / (std::string(stem) + ".TAV")), stored_[stem]) << stem;
  }
  archive_test::ToolResult verified = RunTool({"verify", "-q", "."}, archive_.Path());
  // The five are the four repaired files and ok.
  EXPECT_NE(verified.output.find("7 runs: 5 identical, 0 transfer-damage,"), std::string::npos)
      << verified.output;
  // Three files for each of the seven runs; any further name would be a leftover of the
  // replacement.
  EXPECT_EQ(archive_test::Names(archive_.Path()).size(), 3u * 7u) << "a temporary file is left";
}

TEST_F(RepairVerb, WantsExactlyOneOfTheTwoPlaces) {
  // Neither place, then both at once. Each is a usage error with status 2, as opposed to the 1 for
  // runs not repaired.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"repair", "."},
        std::vector<std::string>{"repair", "--to", "x", "--in-place", "."}}) {
    archive_test::ToolResult result = RunTool(words, archive_.Path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors.rfind("traverse-archive: repair: give --to DIR for copies, or "
                                  "--in-place\n",
                                  0),
              0u);
  }
  for (const auto& [stem, bytes] : stored_) {
    EXPECT_EQ(ReadBytes(archive_.Path() / (stem + ".TAV")), bytes) << stem;
  }
}

// A run that has no averages file yet is named and counted apart, and is no failure.
TEST(RepairVerbRuns, ARunWithoutAnAveragesFileIsCountedApart) {
  // This test builds its own two runs instead of using the fixture, and has a suite name of its
  // own because GoogleTest does not allow TEST and TEST_F in one suite.
  ScratchDirectory archive;
  ScratchDirectory target;
  const fs::path& dir = archive.Path();
  MakeRun(dir, "lf.DT1", "lf.DT2", 3);
  MakeRun(dir, "new.DT1", "new.DT2", 3);
  WriteBytes(dir / "lf.TAV",
             WithoutCarriageReturns(archive_test::AveragesOf(dir / "lf.DT1", dir / "lf.DT2")));
  archive_test::ToolResult result = RunTool({"repair", "--to", target.Path().string(), "."}, dir);
  EXPECT_EQ(result.status, 0) << result.errors;
  // The run without averages stays out of the total, which says 1 run and not 2.
  EXPECT_EQ(result.output, "lf: repaired (LF instead of CR LF) into " + target.Path().string() +
                               "/lf.TAV\n"
                               "new: no averages file stored\n"
                               "1 run: 1 repaired, 0 undamaged, 0 not repaired; 1 without an "
                               "averages file\n");
  // No new.TAV appears: repair does not compute averages that were never stored.
  EXPECT_EQ(archive_test::Names(dir),
            (std::vector<std::string>{"lf.DT1", "lf.DT2", "lf.TAV", "new.DT1", "new.DT2"}));
}

}  // namespace
