// traverse-archive average on real directories: results appear whole or not at all, under
// failures of the program, a full disk, interruptions and kills; stored files are judged
// and never touched; the report does not depend on the order in which runs finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "archive_fixture.h"
#include "runfiles/stored_averages.h"

namespace {

namespace fs = std::filesystem;

using namespace archive_test;
using fs::path;

// Replaces position field of point (1-based) in a run description by text.
void SetPosition(const path& description, int point, const std::string& text) {
  std::string bytes = ReadBytes(description);
  std::size_t line = 0;
  for (int i = 0; i < 3 + (point - 1) / 7; ++i) line = bytes.find('\n', line) + 1;
  std::size_t field = line + static_cast<std::size_t>((point - 1) % 7) * 10;
  bytes.replace(field, 10, std::string(10 - text.size(), ' ') + text);
  WriteBytes(description, bytes);
}

TEST(AverageVerb, AveragesNewRunsJudgesStoredFilesAndReportsInRunOrder) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  for (const char* stem : {"complete", "fresh", "incomplete", "foreign"}) {
    MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 4);
  }
  MakeRun(dir, "Mixed.Dt1", "MIXED.dt2", 3);
  MakeRun(dir, "CON.DT1", "CON.DT2", 3);
  MakeRun(dir, "-dash.DT1", "-dash.DT2", 3);
  MakeRun(dir, "blank é.DT1", "blank é.DT2", 3);
  MakeRun(dir, "short.DT1", "short.DT2", 3);
  WriteBytes(dir / "short.DT2", ReadBytes(dir / "short.DT2").substr(0, 5000));
  std::string complete = archive_test::AveragesOf(dir / "complete.DT1", dir / "complete.DT2");
  WriteBytes(dir / "complete.TAV", complete);
  std::string incomplete = complete.substr(0, complete.size() - 100);
  WriteBytes(dir / "incomplete.TAV", incomplete);
  WriteBytes(dir / "foreign.TAV", "my notes about this run\r\n");
  WriteBytes(dir / "lonely.DT1", ReadBytes(dir / "fresh.DT1"));

  archive_test::ToolResult result = RunTool({"average", "-j", "3", "."}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "-dash: averaged\n"
            "CON: not run (the program would take CON.DT1 for a device)\n"
            "Mixed: averaged\n"
            "blank é: averaged\n"
            "complete: skipped (complete.TAV is complete)\n"
            "foreign: foreign.TAV is not this run's averages file (line 1: the first line is "
            "not empty), left as it is\n"
            "fresh: averaged\n"
            "incomplete: incomplete incomplete.TAV (2 of 4 rows), left as it is\n"
            "lonely: not run (no sample file lonely.DT2)\n"
            "short: failed (status 1)\n"
            "    run-time error F6501: READ(short.DT2)\n"
            "    - end of file encountered\n"
            "10 runs: 4 averaged, 1 skipped, 1 failed, 2 not run, 1 incomplete, 1 foreign\n");
  EXPECT_EQ(result.errors, "");  // no status line when standard error is no terminal
  EXPECT_EQ(ReadBytes(dir / "complete.TAV"), complete);
  EXPECT_EQ(ReadBytes(dir / "incomplete.TAV"), incomplete);
  EXPECT_EQ(ReadBytes(dir / "foreign.TAV"), "my notes about this run\r\n");
  EXPECT_EQ(ReadBytes(dir / "fresh.TAV"),
            archive_test::AveragesOf(dir / "fresh.DT1", dir / "fresh.DT2"));
  EXPECT_EQ(ReadBytes(dir / "Mixed.Tav"),
            archive_test::AveragesOf(dir / "Mixed.Dt1", dir / "MIXED.dt2"));
  EXPECT_TRUE(fs::exists(dir / "-dash.TAV"));
  EXPECT_TRUE(fs::exists(dir / "blank é.TAV"));
  EXPECT_FALSE(fs::exists(dir / "short.TAV"));
  EXPECT_FALSE(fs::exists(dir / "CON.TAV"));

  // A second pass skips what the first made; -q leaves only the problems and the summary.
  archive_test::ToolResult again = RunTool({"average", "-q", "."}, dir);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.output.find("skipped ("), std::string::npos);
  EXPECT_NE(again.output.find("10 runs: 5 skipped, 1 failed, 2 not run, 1 incomplete, 1 foreign\n"),
            std::string::npos)
      << again.output;
}

// --json: one object per run and line, for scripts; the summary goes to standard error.
TEST(AverageVerb, JsonGivesOneObjectPerRunWithItsOutcome) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  for (const char* stem : {"complete", "fresh", "incomplete", "foreign", "short", "CON"}) {
    MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 3);
  }
  std::string complete = archive_test::AveragesOf(dir / "complete.DT1", dir / "complete.DT2");
  WriteBytes(dir / "complete.TAV", complete);
  WriteBytes(dir / "incomplete.TAV", complete.substr(0, complete.size() - 80));
  WriteBytes(dir / "foreign.TAV", "my notes\r\n");
  WriteBytes(dir / "short.DT2", ReadBytes(dir / "short.DT2").substr(0, 3000));
  WriteBytes(dir / "bad\xff.DT1", ReadBytes(dir / "fresh.DT1"));
  WriteBytes(dir / "bad\xff.DT2", ReadBytes(dir / "fresh.DT2"));

  archive_test::ToolResult result = RunTool({"average", "--json", "-q", "."}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors,
            "7 runs: 2 averaged, 1 skipped, 1 failed, 1 not run, 1 incomplete, 1 foreign\n");
  const std::vector<nlohmann::json> expected = {
      {{"run", "CON"},
       {"outcome", "not-run"},
       {"averages", "CON.TAV"},
       {"reason", "the program would take CON.DT1 for a device"}},
      {{"run", "bad\xef\xbf\xbd"}, {"outcome", "averaged"}, {"averages", "bad\xef\xbf\xbd.TAV"}},
      {{"run", "complete"}, {"outcome", "skipped"}, {"averages", "complete.TAV"}},
      {{"run", "foreign"},
       {"outcome", "foreign"},
       {"averages", "foreign.TAV"},
       {"reason", "line 1: the first line is not empty"}},
      {{"run", "fresh"}, {"outcome", "averaged"}, {"averages", "fresh.TAV"}},
      {{"run", "incomplete"},
       {"outcome", "incomplete"},
       {"averages", "incomplete.TAV"},
       {"damage", {"no-last-line-end"}},
       {"reason", "1 of 3 rows"}},
      {{"run", "short"},
       {"outcome", "failed"},
       {"averages", "short.TAV"},
       {"reason", "status 1"},
       {"status", 1},
       {"errors", {"run-time error F6501: READ(short.DT2)", "- end of file encountered"}}},
  };
  std::istringstream lines(result.output);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) {
    objects.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  ASSERT_EQ(objects.size(), expected.size()) << result.output;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(objects[i], expected[i]) << objects[i].dump();
  }
}

// A stored file damaged by a transfer gets verify's name for it, which kind, and is
// left alone; --accept-transfer-damage counts it as complete.
TEST(AverageVerb, TransferDamageIsNamedAndCanBeAccepted) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  std::map<std::string, std::string> stored;
  for (const char* stem : {"lf", "ctrlz", "pad", "cutlf"}) {
    MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 3);
    std::string good = archive_test::AveragesOf(dir / (std::string(stem) + ".DT1"),
                                                dir / (std::string(stem) + ".DT2"));
    std::string lf = good;
    std::erase(lf, '\r');
    stored[stem] = std::string(stem) == "lf"      ? lf
                   : std::string(stem) == "ctrlz" ? good + "\x1a"
                   : std::string(stem) == "pad"   ? good + std::string(3, '\0')
                                                  : lf.substr(0, lf.size() - 60);
    WriteBytes(dir / (std::string(stem) + ".TAV"), stored[stem]);
  }
  archive_test::ToolResult plain = RunTool({"average", "."}, dir);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.output,
            "ctrlz: ctrlz.TAV has transfer damage (trailing Ctrl-Z), left as it is\n"
            "cutlf: incomplete cutlf.TAV (2 of 3 rows), left as it is\n"
            "lf: lf.TAV has transfer damage (LF instead of CR LF), left as it is\n"
            "pad: pad.TAV has transfer damage (NUL padding), left as it is\n"
            "4 runs: 1 incomplete, 3 transfer damage\n");
  archive_test::ToolResult accepted = RunTool({"average", "--accept-transfer-damage", "."}, dir);
  EXPECT_EQ(accepted.status, 1);  // the incomplete one still counts
  EXPECT_EQ(accepted.output,
            "ctrlz: skipped (ctrlz.TAV is complete but for transfer damage (trailing Ctrl-Z))\n"
            "cutlf: incomplete cutlf.TAV (2 of 3 rows), left as it is\n"
            "lf: skipped (lf.TAV is complete but for transfer damage (LF instead of CR LF))\n"
            "pad: skipped (pad.TAV is complete but for transfer damage (NUL padding))\n"
            "4 runs: 3 skipped, 1 incomplete\n");
  archive_test::ToolResult json = RunTool({"average", "--json", "lf.DT1"}, dir);
  EXPECT_EQ(json.output,
            "{\"run\":\"lf\",\"outcome\":\"transfer-damage\",\"averages\":\"lf.TAV\","
            "\"damage\":[\"lf-line-ends\"]}\n");
  for (const auto& [stem, bytes] : stored) EXPECT_EQ(ReadBytes(dir / (stem + ".TAV")), bytes);
}

// Every failure of the program leaves neither the averages file nor a temporary file.
TEST(AverageVerb, NothingIsLeftBehindWhenTheProgramFailsOrIsKilled) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  MakeRun(dir, "OVER.DT1", "OVER.DT2", 6);
  SetPosition(dir / "OVER.DT1", 4, "1.0E36");  // the fourth row overflows when scaled
  MakeRun(dir, "KILLED.DT1", "KILLED.DT2", 3);
  path killer = WriteWrapper(dir.parent_path() / (dir.filename().string() + "-killer"),
                             "printf 'half a row' > \"$3\"\nkill -9 $$");
  std::vector<std::string> before = Names(dir);

  archive_test::ToolResult over = RunTool({"average", "OVER.DT1"}, dir);
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.output,
            "OVER: failed (status 132)\n"
            "    run-time error M6104: MATH\n"
            "    - floating-point error: overflow\n"
            "1 run: 1 failed\n");
  EXPECT_EQ(Names(dir), before);

  archive_test::ToolResult killed =
      RunTool({"average", "--program", killer.string(), "KILLED.DT1"}, dir);
  EXPECT_EQ(killed.status, 1);
  EXPECT_EQ(killed.output, "KILLED: failed (killed by signal 9)\n1 run: 1 failed\n");
  EXPECT_EQ(Names(dir), before);
  fs::remove(killer);

  path silent = WriteWrapper(dir.parent_path() / (dir.filename().string() + "-silent"), "exit 0");
  archive_test::ToolResult nothing =
      RunTool({"average", "--program", silent.string(), "KILLED.DT1"}, dir);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.output,
            "KILLED: failed (status 0, but no averages file was written)\n1 run: 1 failed\n");
  EXPECT_EQ(Names(dir), before);
  fs::remove(silent);
}

// The run RACE in dir, and beside dir a program that averages it and then does storing, as
// another program storing RACE.TAV while the tool waits for the run would.
path MakeRace(const path& dir, const std::string& storing) {
  MakeRun(dir, "RACE.DT1", "RACE.DT2", 3);
  return WriteWrapper(dir.parent_path() / (dir.filename().string() + "-racer"),
                      "\"$TRAVERSE_AVERAGE\" \"$@\" || exit\n" + storing);
}

// Another program stores the file while the run is averaged: its own file is kept, and
// counts as done when it is complete.
TEST(AverageVerb, AFileThatAppearsMeanwhileIsKeptAndJudged) {
  struct Case {
    std::string storing;  // what the other program does after the run
    int status;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"printf 'theirs' > RACE.TAV", 1,
       "RACE: not stored: RACE.TAV appeared in the meantime and is left as it is\n"
       "1 run: 1 failed\n"},
      {"cp \"$3\" RACE.TAV", 0,
       "RACE: skipped (RACE.TAV appeared in the meantime, complete)\n1 run: 1 skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storing);
    ScratchDirectory directory;
    const path& dir = directory.Path();
    path racer = MakeRace(dir, c.storing);
    std::string stored =
        c.status == 0 ? archive_test::AveragesOf(dir / "RACE.DT1", dir / "RACE.DT2") : "theirs";
    archive_test::ToolResult result = RunTool({"average", "--program", racer.string(), "."}, dir);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(ReadBytes(dir / "RACE.TAV"), stored);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"RACE.DT1", "RACE.DT2", "RACE.TAV"}));
    fs::remove(racer);
  }
}

// On a file system without hard links the result is renamed into place, and that rename
// does not replace a file that appeared meanwhile either. strace makes every link fail.
TEST(AverageVerb, WithoutHardLinksAFileThatAppearsMeanwhileIsStillKept) {
  if (std::system("strace -f -e inject=link:error=EPERM -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  }
  struct Case {
    std::string storing;  // what another program does after the run
    std::string output;
    bool theirs;
    int status;
  };
  const std::vector<Case> cases = {
      {"printf 'theirs' > RACE.TAV", "RACE: not stored: RACE.TAV appeared in the meantime", true,
       1},
      {":", "RACE: averaged\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storing);
    ScratchDirectory directory;
    const path& dir = directory.Path();
    path racer = MakeRace(dir, c.storing);
    const std::string command =
        "cd '" + dir.string() +
        "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "strace -f -qq -e trace=link -e inject=link:error=EPERM "
        "-o /dev/null '" TRAVERSE_ARCHIVE_PATH "' average --program '" +
        racer.string() + "' . >../output-" + dir.filename().string();
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
    path output = dir.parent_path() / ("output-" + dir.filename().string());
    EXPECT_EQ(ReadBytes(output).rfind(c.output, 0), 0u) << ReadBytes(output);
    fs::remove(output);
    const std::string stored = ReadBytes(dir / "RACE.TAV");
    if (c.theirs) {
      EXPECT_EQ(stored, "theirs");
    } else {
      EXPECT_EQ(stored, archive_test::AveragesOf(dir / "RACE.DT1", dir / "RACE.DT2"));
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"RACE.DT1", "RACE.DT2", "RACE.TAV"}));
    fs::remove(racer);
  }
}

// What the tool asks of the disk, traced with strace: every averages file is flushed before
// it takes its name, and each directory once after its last new name; with --no-sync
// neither. (Only the tool flushes: the program it runs writes and closes.)
TEST(AverageVerb, ResultsAreOnTheDiskBeforeTheyAreNamed) {
  if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  }
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synced" : "--no-sync");
    ScratchDirectory directory;
    const path& dir = directory.Path();
    fs::create_directory(dir / "sub");
    for (const char* stem : {"A", "B", "sub/C", "sub/D"}) {
      MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 2);
    }
    // LeakSanitizer cannot work while the process is traced; the other sanitizers can.
    std::string command =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
        "strace -f -y -qq -e trace=fsync,link -o ../trace-" +
        dir.filename().string() + " '" TRAVERSE_ARCHIVE_PATH "' average -r " +
        (sync ? "" : "--no-sync ") + ". >/dev/null";
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + command).c_str()), 0);
    path trace = dir.parent_path() / ("trace-" + dir.filename().string());
    std::istringstream lines(ReadBytes(trace));
    fs::remove(trace);
    std::set<std::string> flushed;          // file names, as strace -y shows them
    std::map<std::string, int> namesAfter;  // by directory: names given since its flush
    std::map<std::string, int> directoryFlushes;
    int links = 0;
    for (std::string line; std::getline(lines, line);) {
      std::size_t open = line.find('<');
      if (line.find(" fsync(") != std::string::npos && open != std::string::npos) {
        std::string flushedPath = line.substr(open + 1, line.find('>') - open - 1);
        flushed.insert(fs::path(flushedPath).filename().string());
        std::string relative = fs::relative(flushedPath, dir).string();
        if (namesAfter.count(relative) != 0) {
          namesAfter[relative] = 0;
          ++directoryFlushes[relative];
        }
      } else if (line.find(" link(\"") != std::string::npos) {
        std::size_t from = line.find('"') + 1;
        path temporary = line.substr(from, line.find('"', from) - from);
        EXPECT_EQ(flushed.count(temporary.filename().string()), sync ? 1u : 0u) << line;
        ++namesAfter[fs::relative(dir / temporary.parent_path(), dir).string()];
        ++links;
      }
    }
    EXPECT_EQ(links, 4);
    EXPECT_EQ(namesAfter, (std::map<std::string, int>{{".", sync ? 0 : 2}, {"sub", sync ? 0 : 2}}));
    EXPECT_EQ(directoryFlushes.size(), sync ? 2u : 0u);
    for (const auto& [name, count] : directoryFlushes) EXPECT_EQ(count, 1) << name;
  }
}

// Two averages on one directory: the second waits for the first, finds its files complete
// and skips them; neither reports a failure, and every file is the program's own.
// The verify at the end runs for long on a loaded machine: its scratch directory is kept
// where no tool of another test, nor one of another build, takes it for a leftover.
TEST(AverageVerb, TwoAveragesAtOnceOnOneDirectoryBothSucceed) {
  ScratchDirectory directory;
  ScratchDirectory firstOutputs;
  ScratchDirectory secondOutputs;
  archive_test::PrivateTemporaryDirectory temporary;
  const path& dir = directory.Path();
  for (int i = 0; i < 400; ++i) {
    MakeRun(dir, "R" + std::to_string(i) + ".DT1", "R" + std::to_string(i) + ".DT2", 1 + i % 3);
  }
  pid_t first = archive_test::StartTool({"average", "."}, dir, firstOutputs.Path());
  pid_t second = archive_test::StartTool({"average", "."}, dir, secondOutputs.Path());
  EXPECT_EQ(archive_test::WaitForTool(first), 0);
  EXPECT_EQ(archive_test::WaitForTool(second), 0);
  std::vector<std::string> summaries;
  for (const path& outputs : {firstOutputs.Path(), secondOutputs.Path()}) {
    std::string output = ReadBytes(outputs / "out");
    // Each run once, by one of them: the other never averages it again.
    EXPECT_EQ(output.find("in the meantime"), std::string::npos) << output;
    summaries.push_back(output.substr(output.rfind('\n', output.size() - 2) + 1));
  }
  std::sort(summaries.begin(), summaries.end());
  EXPECT_EQ(summaries,
            (std::vector<std::string>{"400 runs: 400 averaged\n", "400 runs: 400 skipped\n"}));
  archive_test::ToolResult verified = RunTool({"verify", "-q", "."}, dir);
  EXPECT_EQ(verified.status, 0);
  EXPECT_EQ(verified.output.rfind("400 runs: 400 identical,", 0), 0u) << verified.output;
  EXPECT_EQ(Names(dir).size(), 3u * 400u) << "a lock or temporary file was left behind";
  EXPECT_TRUE(Names(temporary.Path()).empty()) << "a scratch directory was left behind";
}

// With --no-wait the second average names the process at work and ends at once, with a
// status of its own; the lock goes with the process that held it, even when it is killed.
TEST(AverageVerb, NoWaitNamesTheHolderAndTheLockDiesWithIt) {
  ScratchDirectory directory;
  ScratchDirectory outputs;
  const path& dir = directory.Path();
  MakeRun(dir, "A.DT1", "A.DT2", 3);
  path childPid = outputs.Path() / "child-pid";
  path slow =
      WriteWrapper(outputs.Path() / "slow", "echo $$ > '" + childPid.string() + "'\nexec sleep 60");
  pid_t holder =
      archive_test::StartTool({"average", "--program", slow.string(), "."}, dir, outputs.Path());
  ASSERT_TRUE(Eventually([&] { return !ReadBytes(childPid).empty(); }));

  archive_test::ToolResult busy = RunTool({"average", "--no-wait", "."}, dir);
  EXPECT_EQ(busy.status, 4);
  EXPECT_EQ(busy.output, "");
  EXPECT_EQ(busy.errors, "traverse-archive: .: process " + std::to_string(holder) +
                             " is averaging there; not waiting (--no-wait)\n");

  kill(holder, SIGKILL);
  EXPECT_EQ(archive_test::WaitForTool(holder), 128 + SIGKILL);
  kill(static_cast<pid_t>(std::stol(ReadBytes(childPid))), SIGKILL);
  archive_test::ToolResult after = RunTool({"average", "--no-wait", "A.DT1"}, dir);
  EXPECT_EQ(after.status, 0) << after.errors;
  EXPECT_EQ(after.output, "A: averaged\n1 run: 1 averaged\n");
}

// A full disk: a small file system when one can be mounted here, else a file-size limit
// on the program, which makes its writes fail in the same way.
TEST(AverageVerb, AFullDiskLeavesNoPartialFile) {
  ScratchDirectory directory;
  path dir = directory.Path() / "disk";
  fs::create_directories(dir);
  bool mounted = geteuid() == 0 && mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
  // Under the limit the averages file must pass 1 KiB, which the error report stays below.
  MakeRun(dir, "FULL.DT1", "FULL.DT2", mounted ? 3 : 20);
  std::vector<std::string> words = {"average", "."};
  path limiter = directory.Path() / "limiter";
  if (mounted) {
    // Whatever room is left is taken, so the averages file finds none.
    std::string block(4096, 'x');
    for (int i = 0; fs::space(dir).available > 0 && i < 64; ++i) {
      WriteBytes(dir / ("filler" + std::to_string(i)), block);
    }
  } else {
    WriteWrapper(limiter, "trap '' XFSZ\nulimit -f 1\nexec \"$TRAVERSE_AVERAGE\" \"$@\"");
    words = {"average", "--program", limiter.string(), "."};
  }
  std::vector<std::string> before = Names(dir);
  archive_test::ToolResult result = RunTool(words, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.rfind("FULL: failed (status 1)\n", 0), 0u) << result.output;
  EXPECT_NE(result.output.find("FULL.TAV"), std::string::npos) << result.output;
  EXPECT_EQ(Names(dir), before);
  if (mounted) umount(dir.c_str());
}

// The tool interrupted while the program is writing: the children go, and so do their
// temporary files.
TEST(AverageVerb, InterruptionKillsTheRunsAndCleansUp) {
  for (int signal : {SIGINT, SIGTERM}) {
    ScratchDirectory directory;
    ScratchDirectory outputs;
    const path& dir = directory.Path();
    for (const char* stem : {"A", "B", "C"}) {
      MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 3);
    }
    path slow = WriteWrapper(outputs.Path() / "slow", "printf 'partial' > \"$3\"\nexec sleep 60");
    std::vector<std::string> before = Names(dir);
    pid_t tool = archive_test::StartTool({"average", "-j", "2", "--program", slow.string(), "."},
                                         dir, outputs.Path());
    // Wait until both running children have written into their temporary files.
    ASSERT_TRUE(Eventually([&] { return Names(dir).size() >= before.size() + 2; }));
    ASSERT_EQ(Names(dir).size(), before.size() + 2);
    kill(tool, signal);
    EXPECT_EQ(archive_test::WaitForTool(tool), 128 + signal);
    EXPECT_EQ(Names(dir), before) << "signal " << signal;
    EXPECT_NE(ReadBytes(outputs.Path() / "err").find("interrupted"), std::string::npos);
  }
}

TEST(AverageVerb, TwoHundredRunsGiveTheSameReportWithOneOrEightAtATime) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  ScratchDirectory copy;
  for (int i = 0; i < 200; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "R%03d", (i * 37) % 200);
    MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 1 + i % 5);
    if (i % 23 == 0) WriteBytes(dir / (std::string(stem) + ".DT2"), "short");
  }
  fs::copy(dir, copy.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  archive_test::ToolResult one = RunTool({"average", "-j", "1", "."}, dir);
  archive_test::ToolResult eight = RunTool({"average", "-j", "8", "."}, copy.Path());
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(eight.status, 1);
  EXPECT_EQ(one.output, eight.output);
  EXPECT_NE(one.output.find("200 runs: 191 averaged, 9 failed\n"), std::string::npos)
      << one.output.substr(one.output.size() - 200);
  EXPECT_EQ(Names(dir), Names(copy.Path()));
}

// On a terminal the status line is drawn in place, cut to the terminal's width, and erased
// at the end; the reports on standard output are the same as without it.
TEST(AverageVerb, TheStatusLineLivesOnTheTerminalOnly) {
  ScratchDirectory directory;
  ScratchDirectory outputs;
  const path& dir = directory.Path();
  for (const char* stem : {"A", "B", "C"}) {
    MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 3);
  }
  path slow = WriteWrapper(outputs.Path() / "slow", "sleep 0.4\nexec \"$TRAVERSE_AVERAGE\" \"$@\"");
  constexpr unsigned short COLUMNS = 16;
  archive_test::TerminalRun run = archive_test::RunToolWithTerminalErrors(
      {"average", "-j", "1", "--program", slow.string(), "."}, dir, COLUMNS);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "A: averaged\nB: averaged\nC: averaged\n3 runs: 3 averaged\n");
  EXPECT_NE(run.terminal.find("\r0/3 done"), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("\r1/3 done"), std::string::npos) << run.terminal;
  // Every drawing fits the width, and the last one is blanks that erase the line.
  std::size_t start = run.terminal.find('\r');
  ASSERT_NE(start, std::string::npos);
  std::string last;
  while (start != std::string::npos) {
    std::size_t next = run.terminal.find('\r', start + 1);
    std::string drawn = run.terminal.substr(
        start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
    EXPECT_LT(drawn.size(), COLUMNS) << drawn;
    if (!drawn.empty()) last = drawn;
    start = next;
  }
  EXPECT_EQ(last.find_first_not_of(' '), std::string::npos) << last;
  EXPECT_EQ(run.terminal.back(), '\r');
}

TEST(TraverseArchive, HelpVersionAndWrongCommandLines) {
  ScratchDirectory directory;
  archive_test::ToolResult version = RunTool({"--version"}, directory.Path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("traverse-archive ", 0), 0u);
  EXPECT_EQ(version.output.back(), '\n');
  for (std::vector<std::string> words :
       {std::vector<std::string>{"--help"}, {"average", "--help"}, {"verify", "-h"}}) {
    archive_test::ToolResult help = RunTool(words, directory.Path());
    EXPECT_EQ(help.status, 0) << words.back();
    EXPECT_EQ(help.output.rfind("Usage: traverse-archive", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("\n\nOptions:\n  -h, --help"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("\nExit status:\n"), std::string::npos) << help.output;
  }
  for (std::vector<std::string> words : {std::vector<std::string>{},
                                         {"average"},
                                         {"average", "-j", "0", "."},
                                         {"frobnicate"},
                                         {"average", "--program", "/no/such/program", "."},
                                         {"verify", "--bogus", "."}}) {
    archive_test::ToolResult wrong = RunTool(words, directory.Path());
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.output, "");
    EXPECT_EQ(wrong.errors.rfind("traverse-archive: ", 0), 0u) << wrong.errors;
    EXPECT_NE(wrong.errors.find("\nTry 'traverse-archive --help' for more information.\n"),
              std::string::npos);
  }
  // Without a verb the message names every verb that the help lists.
  const std::string help = RunTool({"--help"}, directory.Path()).output;
  const std::string missing = RunTool({}, directory.Path()).errors;
  std::istringstream lines(help.substr(help.find("\nVerbs:\n") + 8));
  int verbs = 0;
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0; ++verbs) {
    const std::string verb = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_NE(missing.find(verb), std::string::npos) << verb << " is not named in: " << missing;
  }
  EXPECT_GT(verbs, 1) << help;
}

// A stored file larger than any averages file of its run's point count is refused unread.
TEST(AverageVerb, AStoredFileTooLargeForItsRunIsNotRead) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  MakeRun(dir, "R.DT1", "R.DT2", 3);
  std::string most = std::to_string(runfiles::MostAveragesBytes(3));
  std::string good = archive_test::AveragesOf(dir / "R.DT1", dir / "R.DT2");
  WriteBytes(dir / "R.TAV",
             good + std::string(runfiles::MostAveragesBytes(3) + 1 - good.size(), 'x'));
  archive_test::ToolResult result = RunTool({"average", "."}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "R: not run (R.TAV cannot be read (larger than " + most +
                               " bytes, the most it can hold))\n1 run: 1 not run\n");
}

}  // namespace
