// export and report on real directories: their -o file is never a file of a run, whatever
// its name, letter case or links, with --force or without, and nothing is written first.
#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace archive_test;

TEST(OutputRefusal, NoOutputTakesTheNameOrTheFileOfARun) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 3);
  MakeRun(dir, " lead.DT1", " lead.DT2", 3);
  ASSERT_EQ(RunTool({"average", "."}, dir).status, 0);
  fs::create_hard_link(dir / "R.DT1", dir / "hard.csv");
  fs::create_symlink("R.TAV", dir / "soft.html");
  std::vector<std::string> before = Names(dir);
  std::vector<std::string> contents;
  for (const std::string& name : before) contents.push_back(ReadBytes(dir / name));

  struct Case {
    std::vector<std::string> words;
    std::string output;  // the file named in the refusal
    std::string why;
  };
  const std::string extension = "a name ending in .DT1, .DT2 or .TAV";
  const std::vector<Case> cases = {
      {{"export", "--force", "-o", "R.TAV", "R.DT1"}, "R.TAV", extension},
      {{"export", "-o", "R.DT1", "R.DT1"}, "R.DT1", extension},
      {{"export", "--force", "-o", "R.DT1", "R.DT1"}, "R.DT1", extension},
      {{"report", "--force", "-o", " lead.TAV", " lead.DT1"}, " lead.TAV", extension},
      {{"export", "--force", "-o", "r.tav", "."}, "r.tav", extension},
      {{"report", "--force", "-o", "new.Dt2", "."}, "new.Dt2", extension},
      {{"export", "--force", "-o", "R.TAV. ", "R.DT1"}, "R.TAV. ", extension},
      {{"export", "--force", "-o", "hard.csv", "R.DT1"}, "hard.csv", "it is ./R.DT1"},
      {{"report", "--force", "-o", "soft.html", "."}, "soft.html", "it is ./R.TAV"},
      {{"report", "-o", "soft.html", "R.DT1"}, "soft.html", "it is ./R.TAV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    archive_test::ToolResult result = RunTool(c.words, dir);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind("traverse-archive: " + c.output + ": not written: " + c.why, 0),
              0u)
        << result.errors;
    EXPECT_EQ(Names(dir), before);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(ReadBytes(dir / before[i]), contents[i]) << before[i];
    }
  }

  // A name of its own is written as before, and replaced with --force.
  EXPECT_EQ(RunTool({"export", "-o", "table.csv", "."}, dir).status, 0);
  EXPECT_EQ(RunTool({"report", "--force", "-o", "table.csv", "."}, dir).status, 0);
  EXPECT_NE(ReadBytes(dir / "table.csv").find("<html"), std::string::npos);
}

}  // namespace
