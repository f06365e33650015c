// The verbs on real directories tell the same things in the same words: no run found, a
// run the program cannot be given, a file that cannot be read, what -r passes over.
#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using archive_test::MakeRun;
using archive_test::RunTool;
using archive_test::ScratchDirectory;

const std::vector<std::vector<std::string>> EVERY_VERB = {
    {"average"}, {"verify"}, {"check"}, {"export"}, {"report"}};

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The runs are one level down, and -r was forgotten.
TEST(VerbsAgree, NoRunFoundIsAMessageAndStatusOne) {
  ScratchDirectory directory;
  fs::create_directory(directory.Path() / "day1");
  MakeRun(directory.Path() / "day1", "R.DT1", "R.DT2", 2);
  for (std::vector<std::string> words : EVERY_VERB) {
    SCOPED_TRACE(words[0]);
    words.push_back(".");
    archive_test::ToolResult result = RunTool(words, directory.Path());
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Holds(result.errors, "traverse-archive: no runs found\n")) << result.errors;
  }
}

// check calls an error what average refuses, in average's words.
TEST(VerbsAgree, CheckRefusesWhatAverageRefuses) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  const std::string longName(90, 'L');
  MakeRun(dir, "CON.DT1", "CON.DT2", 2);
  MakeRun(dir, longName + ".DT1", longName + ".DT2", 2);
  archive_test::ToolResult average = RunTool({"average", "."}, dir);
  archive_test::ToolResult check = RunTool({"check", "."}, dir);
  EXPECT_EQ(check.status, 1);
  for (const std::string& why :
       {std::string("the program would take CON.DT1 for a device"),
        "the name " + longName + ".DT1 is longer than the program takes"}) {
    SCOPED_TRACE(why);
    EXPECT_TRUE(Holds(average.output, ": not run (" + why)) << average.output;
    EXPECT_TRUE(Holds(check.output, "  error    not run (" + why)) << check.output;
  }
}

// A stored file that cannot be read is said to be so, not called foreign.
TEST(VerbsAgree, AnUnreadableFileCannotBeRead) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 2);
  // Far larger than any averages file: refused before it is read (sparse, so made at once;
  // a file without permissions would not do, since the tests may run as root).
  archive_test::WriteBytes(dir / "R.TAV", "");
  fs::resize_file(dir / "R.TAV", std::uintmax_t{1} << 30);
  const std::string why = "R.TAV cannot be read (";
  archive_test::ToolResult average = RunTool({"average", "."}, dir);
  EXPECT_EQ(average.status, 1);
  EXPECT_EQ(average.output.rfind("R: not run (" + why, 0), 0u) << average.output;
  EXPECT_TRUE(Holds(average.output, "\n1 run: 1 not run\n")) << average.output;
  archive_test::ToolResult verify = RunTool({"verify", "."}, dir);
  EXPECT_TRUE(Holds(verify.output, why)) << verify.output;
  archive_test::ToolResult check = RunTool({"check", "."}, dir);
  EXPECT_TRUE(Holds(check.output, "the averages file cannot be read (")) << check.output;
}

// -r passes over links to directories and loops of links, and says so; a loop named on the
// command line is called a loop. (average goes first, so that verify finds A averaged.)
TEST(VerbsAgree, RecursionTellsWhatItPassesOver) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  fs::create_directories(dir / "archive" / "day1");
  fs::create_directory(dir / "elsewhere");
  MakeRun(dir / "archive" / "day1", "A.DT1", "A.DT2", 2);
  MakeRun(dir / "elsewhere", "B.DT1", "B.DT2", 2);
  fs::create_directory_symlink("../elsewhere", dir / "archive" / "linked");
  fs::create_symlink("loop", dir / "archive" / "loop");
  fs::create_symlink("C.DT1", dir / "archive" / "C.DT1");
  for (std::vector<std::string> words : EVERY_VERB) {
    SCOPED_TRACE(words[0]);
    words.insert(words.end(), {"-r", "archive"});
    archive_test::ToolResult result = RunTool(words, dir);
    EXPECT_EQ(result.errors.rfind("traverse-archive: archive/C.DT1: a loop of symbolic links, "
                                  "passed over\n"
                                  "traverse-archive: archive/linked: a symbolic link to a "
                                  "directory, passed over (name it to take its runs)\n"
                                  "traverse-archive: archive/loop: a loop of symbolic links, "
                                  "passed over\n",
                                  0),
              0u)
        << result.errors;
    EXPECT_FALSE(Holds(result.output, "linked/B")) << result.output;
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
  }
  archive_test::ToolResult loop = RunTool({"check", "archive/loop"}, dir);
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.errors, "traverse-archive: archive/loop: a loop of symbolic links\n");
}

}  // namespace
