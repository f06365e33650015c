// A run read as the program reads it, and a stored averages file given one name by every
// verb: real runs, edited or damaged the way archives are, through the real tool.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace archive_test;

// The text with line (0-based) replaced; the line's end is kept.
std::string WithLine(const std::string& text, std::size_t index, const std::string& line) {
  // Steps over one LF for each line before the wanted one. The text must have that many lines: a
  // failed find gives npos, and npos + 1 is 0, the start of the text.
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  // Stops at the CR or the LF, whichever comes first, so a CR LF pair survives. The search runs in
  // the old text, so a CR inside the new line does not matter.
  std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(0, start) + line + text.substr(end);
}

// Empty when the part is found, otherwise a message with the whole text. Comparing it with ""
// therefore shows the tool's output when a test fails.
std::string Contains(const std::string& text, const std::string& part) {
  return text.find(part) == std::string::npos ? "\"" + part + "\" not in:\n" + text : "";
}

// The first average writes R.TAV from the edited description, the second has to recognise it as
// complete, and verify has to compute the same bytes again. A title or count read differently in
// any of these steps would show as another verdict.
TEST(RunReading, DescriptionsTheProgramReadsAreReadAlikeByEveryVerb) {
  struct Case {
    const char* name;
    std::size_t line;
    std::string text;  // the line's new data
  };
  const std::vector<Case> cases = {
      {"a TAB inside the count field", 2,
       " \t4       -1.0    -0.0625        2.5       1.75 "
       "0.00390625      1.024"},
      {"a CR ending the title's data", 1, "ABC\rnotes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    const fs::path& dir = directory.Path();
    MakeRun(dir, "R.DT1", "R.DT2", 4);
    WriteBytes(dir / "R.DT1", WithLine(ReadBytes(dir / "R.DT1"), c.line, c.text));
    ToolResult first = RunTool({"average", "."}, dir);
    // The checks below need the R.TAV of this call, so the case stops here if it failed.
    ASSERT_EQ(first.status, 0) << first.output << first.errors;
    ToolResult second = RunTool({"average", "."}, dir);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(Contains(second.output, "R: skipped (R.TAV is complete)\n"), "");
    ToolResult verify = RunTool({"verify", "."}, dir);
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(Contains(verify.output, "R: identical\n"), "");
  }
}

TEST(StoredAverages, TransferDamageHasTheSameNameInAverageVerifyAndCheck) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 4);
  ASSERT_EQ(RunTool({"average", "."}, dir).status, 0);
  const std::string good = ReadBytes(dir / "R.TAV");
  const std::string lfEnds = archive_test::WithLineEnds(good, "\n");
  const std::string doubledCr = archive_test::WithLineEnds(good, "\r\r\n");
  struct Case {
    std::string stored;
    std::string words;
  };
  // Each case leaves all four rows in place and changes only the line ends or what follows the
  // last line, so the verdict must be damage and not a cut file.
  const std::vector<Case> cases = {
      {good.substr(0, good.size() - 2), "no CR LF after the last line"},
      {doubledCr, "CR CR LF instead of CR LF"},
      {lfEnds, "LF instead of CR LF"},
      {good + std::string(300, '\0'), "NUL padding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    WriteBytes(dir / "R.TAV", c.stored);
    ToolResult average = RunTool({"average", "."}, dir);
    EXPECT_EQ(
        Contains(average.output, "R: R.TAV has transfer damage (" + c.words + "), left as it is\n"),
        "");
    ToolResult verify = RunTool({"verify", "."}, dir);
    EXPECT_EQ(Contains(verify.output, "R: transfer-damage (" + c.words + ")\n"), "");
    ToolResult check = RunTool({"check", "."}, dir);
    EXPECT_EQ(Contains(check.output, "the averages file has transfer damage (" + c.words + ")\n"),
              "");
    // Checked after all three verbs have run: none of them may repair or replace the damaged file.
    EXPECT_EQ(ReadBytes(dir / "R.TAV"), c.stored);
  }
}

TEST(StoredAverages, AFileFarLargerThanAnyOfTheRunIsRefusedUnread) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 4);
  WriteBytes(dir / "R.TAV", "");
  // Sets the length to 300 MiB without writing any data, so the file is made quickly.
  fs::resize_file(dir / "R.TAV", std::uintmax_t{300} << 20);
  ToolResult check = RunTool({"check", "."}, dir);
  EXPECT_EQ(Contains(check.output, "the averages file cannot be read (larger than"), "");
  ToolResult average = RunTool({"average", "."}, dir);
  EXPECT_EQ(Contains(average.output, "R: not run (R.TAV cannot be read (larger than"), "");
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  // On Linux ru_maxrss is in kB, and for RUSAGE_CHILDREN it is the peak of the largest child
  // waited for so far. The limit of 100 MiB is a third of the file, so a tool that loaded it whole
  // would exceed it.
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kB at the most in one child";
}

TEST(RunDiscovery, OneRunDescriptionIsOneRunWhateverPathLeadsToIt) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  fs::create_directory(dir / "data");
  MakeRun(dir / "data", "R.DT1", "R.DT2", 3);
  // A relative link target is resolved from the link's own directory, so "R.DT1" means data/R.DT1.
  fs::create_symlink("R.DT1", dir / "data" / "S.DT1");
  fs::create_symlink("R.DT2", dir / "data" / "S.DT2");
  // The same description is reached through the directory, through another spelling of it, by its
  // own name and through the link S.DT1. It must be averaged once, under the name of the first
  // path and not of the link.
  ToolResult result = RunTool({"average", "data", "./data", "data/R.DT1"}, dir);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "data/R: averaged\n1 run: 1 averaged\n");
  EXPECT_FALSE(fs::exists(dir / "data" / "S.TAV"));
}

}  // namespace
