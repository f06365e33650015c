// How traverse-archive runs its children, on real directories: files that are no regular
// files are never given to the program, a child past its time limit or one that cannot
// start is reported and the rest go on, children die with a killed tool, what a killed tool
// leaves is cleared by the next run, and a standard output that cannot be written ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace archive_test;
using fs::path;
using std::chrono::seconds;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether the process has ended: gone, or a zombie that nobody has reaped yet.
bool ProcessEnded(pid_t pid) {
  std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

pid_t PidIn(const path& file) {
  std::string text = ReadBytes(file);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

std::vector<std::string> NamesEndingIn(const path& directory, const std::string& end) {
  std::vector<std::string> found;
  for (const std::string& name : Names(directory)) {
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
      found.push_back(name);
  }
  return found;
}

// A run F whose sample file, run description or averages file is a FIFO, beside a good
// run G: no verb waits on the FIFO, each reports F, and G is done.
TEST(ChildProcesses, AFileThatIsNoRegularFileIsReportedAndNeverOpened) {
  struct Case {
    std::vector<std::string> words;
    const char* fifo;
    bool storeAverages;
    std::string expected;
    int status = 1;  // report: 0, the page was written
  };
  const std::vector<Case> cases = {
      {{"average", "."}, "F.DT2", false, "F: not run (F.DT2 is not a regular file)\n"},
      {{"average", "."}, "F.DT1", false, "F: not run (F.DT1 is not a regular file)\n"},
      {{"average", "."}, "F.TAV", false, "F: not run (F.TAV is not a regular file)\n"},
      {{"verify", "."},
       "F.DT2",
       true,
       "F: not-recomputable (not run: F.DT2 is not a regular file)\n"},
      {{"report", "--verify", "."}, "F.DT2", true, "F.DT2 is not a regular file", 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.words.front() + " with " + test.fifo + " a FIFO");
    ScratchDirectory directory;
    const path& dir = directory.Path();
    MakeRun(dir, "F.DT1", "F.DT2", 3);
    MakeRun(dir, "G.DT1", "G.DT2", 3);
    if (test.storeAverages) {
      for (const char* stem : {"F", "G"}) {
        WriteBytes(dir / (std::string(stem) + ".TAV"),
                   archive_test::AveragesOf(dir / (std::string(stem) + ".DT1"),
                                            dir / (std::string(stem) + ".DT2")));
      }
    }
    fs::remove(dir / test.fifo);
    ASSERT_EQ(mkfifo((dir / test.fifo).c_str(), 0644), 0);
    ToolResult result = RunTool(test.words, dir);
    EXPECT_EQ(result.status, test.status) << result.errors;
    EXPECT_TRUE(Contains(result.output, test.expected)) << result.output;
    if (test.words.front() == "average") {
      EXPECT_TRUE(Contains(result.output, "G: averaged\n"));
    } else if (test.words.front() == "verify") {
      EXPECT_TRUE(Contains(result.output, "G: identical\n"));
    }
  }
}

TEST(ChildProcesses, AChildPastItsTimeLimitIsKilledAndTheRestGoOn) {
  ScratchDirectory directory;
  ScratchDirectory programs;
  const path& dir = directory.Path();
  MakeRun(dir, "FAST.DT1", "FAST.DT2", 3);
  MakeRun(dir, "SLOW.DT1", "SLOW.DT2", 3);
  path hanging = WriteWrapper(programs.Path() / "hanging",
                              "[ \"$1\" = SLOW.DT1 ] && exec sleep 600\n"
                              "exec \"$TRAVERSE_AVERAGE\" \"$@\"");
  auto start = std::chrono::steady_clock::now();
  ToolResult averaged =
      RunTool({"average", "-j", "2", "--timeout", "1", "--program", hanging.string(), "."}, dir);
  EXPECT_EQ(averaged.status, 1);
  EXPECT_EQ(averaged.output,
            "FAST: averaged\n"
            "SLOW: timed out (killed)\n"
            "2 runs: 1 averaged, 1 timed out\n");
  EXPECT_EQ(Names(dir),
            (std::vector<std::string>{"FAST.DT1", "FAST.DT2", "FAST.TAV", "SLOW.DT1", "SLOW.DT2"}));
  ToolResult json = RunTool(
      {"average", "--json", "--timeout", "1", "--program", hanging.string(), "SLOW.DT1"}, dir);
  EXPECT_EQ(json.output,
            "{\"run\":\"SLOW\",\"outcome\":\"timed-out\",\"averages\":\"SLOW.TAV\","
            "\"reason\":\"timed out (killed)\",\"errors\":[]}\n");

  WriteBytes(dir / "SLOW.TAV", archive_test::AveragesOf(dir / "SLOW.DT1", dir / "SLOW.DT2"));
  ToolResult verified =
      RunTool({"verify", "-q", "--timeout", "1", "--program", hanging.string(), "."}, dir);
  EXPECT_EQ(verified.status, 1);
  EXPECT_TRUE(Contains(verified.output, "SLOW: not-recomputable (timed out)\n")) << verified.output;
  // Both tools together waited about one limit each, not the child's ten minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(60));
}

// A child that writes far more on standard error than a pipe holds is read while it runs,
// so it never waits on the tool; what is kept of it is bounded.
TEST(ChildProcesses, AChildThatWritesMuchOnStandardErrorIsNotHeldUp) {
  ScratchDirectory directory;
  ScratchDirectory programs;
  const path& dir = directory.Path();
  MakeRun(dir, "LOUD.DT1", "LOUD.DT2", 3);
  MakeRun(dir, "FAILS.DT1", "FAILS.DT2", 3);
  path loud = WriteWrapper(programs.Path() / "loud",
                           "i=0; while [ $i -lt 4000 ]; do\n"
                           "  echo 'a line of chatter on standard error, again and again' >&2\n"
                           "  i=$((i + 1)); done\n"
                           "[ \"$1\" = FAILS.DT1 ] && exit 3\n"
                           "exec \"$TRAVERSE_AVERAGE\" \"$@\"");
  ToolResult result = RunTool({"average", "--timeout", "60", "--program", loud.string(), "."}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.rfind("FAILS: failed (status 3)\n", 0), 0U)
      << result.output.substr(0, 200);
  EXPECT_TRUE(Contains(result.output, "LOUD: averaged\n"));
  // About 220 KB were written; the report keeps at most 64 KiB of them.
  EXPECT_LT(result.output.size(), 80000U);
  EXPECT_GT(result.output.size(), 60000U);
}

TEST(ChildProcesses, AProgramThatCannotStartIsReportedAndTheToolGoesOn) {
  ScratchDirectory directory;
  ScratchDirectory programs;
  const path& dir = directory.Path();
  MakeRun(dir, "A.DT1", "A.DT2", 3);
  MakeRun(dir, "B.DT1", "B.DT2", 3);
  path unrunnable = programs.Path() / "traverse-average";
  WriteBytes(unrunnable, "not a program\n");
  fs::permissions(unrunnable, fs::perms::owner_read | fs::perms::owner_write);
  ToolResult result = RunTool({"average", "--program", unrunnable.string(), "."}, dir);
  EXPECT_EQ(result.status, 1);
  std::string reason = "cannot start " + unrunnable.string() + ": Permission denied";
  EXPECT_EQ(result.output, "A: not started (" + reason + ")\nB: not started (" + reason +
                               ")\n2 runs: 2 not started\n");
  ToolResult json = RunTool({"average", "--json", "--program", unrunnable.string(), "A.DT1"}, dir);
  EXPECT_EQ(json.output,
            "{\"run\":\"A\",\"outcome\":\"not-started\",\"averages\":\"A.TAV\","
            "\"reason\":\"" +
                reason + "\"}\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"A.DT1", "A.DT2", "B.DT1", "B.DT2"}));
}

// A SIGKILL of average while its child has written the whole temporary file: the child
// dies with the tool, and the next average names the leftover, removes it and counts it.
// Names of a live process or of another machine are left alone.
TEST(ChildProcesses, AKilledAverageLeavesNoChildWritingAndTheNextOneClearsUp) {
  ScratchDirectory directory;
  ScratchDirectory outputs;
  const path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 3);
  path pidFile = outputs.Path() / "child.pid";
  path lingering = WriteWrapper(
      outputs.Path() / "lingering",
      "echo $$ > '" + pidFile.string() + "'\n\"$TRAVERSE_AVERAGE\" \"$@\"\nexec sleep 600");
  pid_t tool = archive_test::StartTool({"average", "--program", lingering.string(), "."}, dir,
                                       outputs.Path());
  ASSERT_TRUE(Eventually([&] { return !NamesEndingIn(dir, ".tmp").empty() && PidIn(pidFile); }));
  pid_t child = PidIn(pidFile);
  kill(tool, SIGKILL);
  EXPECT_EQ(archive_test::WaitForTool(tool), 128 + SIGKILL);
  bool childEnded = Eventually([&] { return ProcessEnded(child); }, seconds(10));
  EXPECT_TRUE(childEnded) << "the child outlived the tool";
  if (!childEnded) kill(child, SIGKILL);

  std::vector<std::string> left = NamesEndingIn(dir, ".tmp");
  ASSERT_EQ(left.size(), 1U);
  // ".ta-MARK-PID-0.tmp": the same mark with a live process, and another machine's mark.
  std::string mark = left[0].substr(0, left[0].find('-', 4) + 1);
  std::string live = mark + std::to_string(getpid()) + "-0.tmp";
  std::string elsewhere = ".ta-00000000-" + left[0].substr(mark.size());
  WriteBytes(dir / live, "another tool's work\r\n");
  WriteBytes(dir / elsewhere, "another machine's work\r\n");

  ToolResult next = RunTool({"average", "."}, dir);
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(next.output, "./" + left[0] +
                             ": left by an ended run of this tool, removed\n"
                             "R: averaged\n"
                             "1 run: 1 averaged; 1 leftover removed\n");
  EXPECT_FALSE(fs::exists(dir / left[0]));
  EXPECT_TRUE(fs::exists(dir / live));
  EXPECT_TRUE(fs::exists(dir / elsewhere));
  EXPECT_EQ(ReadBytes(dir / "R.TAV"), archive_test::AveragesOf(dir / "R.DT1", dir / "R.DT2"));
}

TEST(ChildProcesses, AKilledVerifyLeavesAScratchDirectoryThatTheNextOneRemoves) {
  ScratchDirectory directory;
  ScratchDirectory outputs;
  ScratchDirectory temporary;
  const path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 3);
  WriteBytes(dir / "R.TAV", archive_test::AveragesOf(dir / "R.DT1", dir / "R.DT2"));
  path slow = WriteWrapper(outputs.Path() / "slow", "exec sleep 600");
  const char* before = std::getenv("TMPDIR");
  std::string saved = before != nullptr ? before : "";
  setenv("TMPDIR", temporary.Path().c_str(), 1);
  pid_t tool =
      archive_test::StartTool({"verify", "--program", slow.string(), "."}, dir, outputs.Path());
  ASSERT_TRUE(Eventually([&] { return Names(temporary.Path()).size() == 1; }));
  std::string scratch = Names(temporary.Path()).front();
  EXPECT_EQ(scratch.rfind("traverse-archive-", 0), 0U) << scratch;
  kill(tool, SIGKILL);
  EXPECT_EQ(archive_test::WaitForTool(tool), 128 + SIGKILL);

  ToolResult next = RunTool({"verify", "."}, dir);
  if (before != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(next.output, (temporary.Path() / scratch).string() +
                             ": left by an ended run of this tool, removed\n"
                             "R: identical\n"
                             "1 run: 1 identical, 0 transfer-damage, 0 different, "
                             "0 header-different, 0 truncated, 0 not-recomputable; "
                             "1 leftover removed\n");
  EXPECT_TRUE(Names(temporary.Path()).empty());
}

// Standard output on a full disk or a pipe whose reader has gone: a clear message on
// standard error and status 1, with nothing of the archive left half-done.
TEST(ChildProcesses, AStandardOutputThatCannotBeWrittenEndsTheTool) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 3);
  MakeRun(dir, "S.DT1", "S.DT2", 3);
  struct Case {
    const char* verb;
    path output;  // empty: a closed pipe
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"average", "/dev/full", "No space left on device"}, {"average", "", "Broken pipe"},
      {"verify", "/dev/full", "No space left on device"},  {"verify", "", "Broken pipe"},
      {"check", "/dev/full", "No space left on device"},   {"check", "", "Broken pipe"},
      {"export", "/dev/full", "No space left on device"},  {"export", "", "Broken pipe"},
      {"report", "/dev/full", "No space left on device"},  {"report", "", "Broken pipe"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.verb) + " to " +
                 (test.output.empty() ? "a closed pipe" : test.output.string()));
    fs::remove(dir / "R.TAV");
    fs::remove(dir / "S.TAV");
    if (std::string(test.verb) != "average") {
      ASSERT_EQ(RunTool({"average", "."}, dir).status, 0);
    }
    std::vector<std::string> words = {test.verb, "."};
    std::string verb = test.verb;
    if (verb == "average" || verb == "verify") words.insert(words.begin() + 1, {"-j", "1"});
    ToolResult result = archive_test::RunToolWithOutput(words, dir, test.output);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.errors, std::string("traverse-archive: standard output: cannot "
                                                    "write (") +
                                            test.reason + ")"))
        << result.errors;
    EXPECT_TRUE(NamesEndingIn(dir, ".tmp").empty());
  }
}

}  // namespace
