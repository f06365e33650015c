// Finding runs in real directories: pairing regardless of letter case, the averages file's
// name, sorted order, and the runs the program cannot be given.
#include "archive/discovery/run_discovery.h"

#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "recordio/file_name_rules.h"

namespace {

namespace fs = std::filesystem;

using archive::FindRuns;

using archive::RunList;
using archive_test::ScratchDirectory;
using archive_test::WriteBytes;

// Pairing goes by names, so one byte of content is enough. A name may hold a folder, which has to
// exist already.
void Touch(const ScratchDirectory& directory, const std::vector<std::string>& names) {
  for (const std::string& name : names) WriteBytes(directory.Path() / name, "x");
}

// Looks a run up by the exact spelling of its description. The pointer leads into list.runs and is
// null when there is no such run.
const archive::Run* Find(const RunList& list, const std::string& description) {
  for (const archive::Run& run : list.runs) {
    if (run.description == description) return &run;
  }
  return nullptr;
}

// An averages name that is not stored yet copies the letter case of the description's extension:
// .Dt1 gives .Tav and .dt1 gives .tav. A stored file keeps its own spelling, as lower.TAV does
// beside lower.dt1. The lone sample file and the text file make neither a run nor an error.
TEST(FindRuns, FilesArePairedRegardlessOfLetterCaseAndTheAveragesNameFollowsTheDescription) {
  ScratchDirectory directory;
  Touch(directory,
        {"RUN1.DT1", "RUN1.DT2", "run2.dt1", "run2.dt2", "Mixed.Dt1", "MIXED.dt2", "lower.dt1",
         "LOWER.DT2", "lower.TAV", "Up.DT1", "up.dt2", "notes.txt", "ORPHAN.DT2"});
  RunList list = FindRuns({directory.Path().string()}, false);
  struct Expected {
    std::string description, samples, averages;
    bool stored;
  };
  // Sorted by character code, so capitals come before small letters and "Up" stands ahead of
  // "lower".
  const Expected expected[] = {
      {"Mixed.Dt1", "MIXED.dt2", "Mixed.Tav", false}, {"RUN1.DT1", "RUN1.DT2", "RUN1.TAV", false},
      {"Up.DT1", "up.dt2", "Up.TAV", false},          {"lower.dt1", "LOWER.DT2", "lower.TAV", true},
      {"run2.dt1", "run2.dt2", "run2.tav", false},
  };
  // Fatal, because the loop uses the same index for both lists.
  ASSERT_EQ(list.runs.size(), std::size(expected));
  for (std::size_t i = 0; i < list.runs.size(); ++i) {
    const archive::Run& run = list.runs[i];
    EXPECT_EQ(run.description, expected[i].description);
    EXPECT_EQ(run.samples, expected[i].samples) << run.description;
    EXPECT_EQ(run.averages, expected[i].averages) << run.description;
    EXPECT_EQ(run.averagesStored, expected[i].stored) << run.description;
    EXPECT_EQ(run.problem, "") << run.description;
    // The label is the path without the four characters of the extension.
    EXPECT_EQ(run.label,
              (directory.Path() / run.description.substr(0, run.description.size() - 4)).string());
  }
  EXPECT_TRUE(list.errors.empty());
}

TEST(FindRuns, RunsTheProgramCannotBeGivenAreMarkedWithTheReason) {
  ScratchDirectory directory;
  std::string longStem(76, 'L');  // "LLL...L.DT1" is 80 bytes, one more than the program takes
  std::string longest(75, 'K');   // 79 bytes: still taken whole
  // Twice and Both have sample files that differ only in letter case, so this test needs a file
  // system that tells such names apart.
  Touch(directory,
        {"CON.DT1",   "CON.DT2",         "nul.dt1",         "nul.dt2",        "Com1.Dt1",
         "Com1.Dt2",  "CON.X.DT1",       "CON.X.DT2",       "CONSOLE.DT1",    "CONSOLE.DT2",
         "ALONE.DT1", longStem + ".DT1", longStem + ".DT2", longest + ".DT1", longest + ".DT2",
         "Twice.DT1", "Twice.DT2",       "TWICE.dt2",       "Both.DT1",       "BOTH.DT2",
         "both.dt2"});
  RunList list = FindRuns({directory.Path().string()}, false);
  struct Expected {
    std::string description, problem;
  };
  // A device name counts when it is all that stands before the last extension: CON.DT1 is taken
  // for one, CON.X.DT1 and CONSOLE.DT1 are not. The two long names lie on either side of the
  // limit, at 75 + 4 = 79 and 76 + 4 = 80 bytes. A run with a problem stays in the list and
  // carries its reason.
  const Expected expected[] = {
      {"CON.DT1", "the program would take CON.DT1 for a device"},
      {"nul.dt1", "the program would take nul.dt1 for a device"},
      {"Com1.Dt1", "the program would take Com1.Dt1 for a device"},
      {"CON.X.DT1", ""},
      {"CONSOLE.DT1", ""},
      {"ALONE.DT1", "no sample file ALONE.DT2"},
      {longStem + ".DT1",
       "the name " + longStem + ".DT1 is longer than the program takes (79 bytes)"},
      {longest + ".DT1", ""},
      {"Twice.DT1", ""},
      // Neither sample file is spelled as the description: no guess between them.
      {"Both.DT1", "more than one file of the run differs only in letter case"},
  };
  for (const Expected& e : expected) {
    const archive::Run* run = Find(list, e.description);
    ASSERT_NE(run, nullptr) << e.description;
    EXPECT_EQ(run->problem, e.problem) << e.description;
  }
  EXPECT_EQ(Find(list, "Twice.DT1")->samples, "Twice.DT2");  // the same spelling wins
}

TEST(FindRuns, SortedAcrossPathsRecursiveOnRequestAndFilesNamedOneByOne) {
  ScratchDirectory directory;
  // Made before Touch, which writes into these folders.
  fs::create_directories(directory.Path() / "b" / "deep");
  Touch(directory,
        {"Z.DT1", "Z.DT2", "b/A.DT1", "b/A.DT2", "b/deep/C.DT1", "b/deep/C.DT2", "a.dt1", "a.dt2"});
  // A link to a directory is not followed: the same runs would come twice (or without end,
  // through a link back up).
  fs::create_directory_symlink(directory.Path() / "b", directory.Path() / "also-b");
  std::string top = directory.Path().string();
  RunList flat = FindRuns({top}, false);
  ASSERT_EQ(flat.runs.size(), 2u);
  EXPECT_EQ(flat.runs[0].description, "Z.DT1");
  EXPECT_EQ(flat.runs[1].description, "a.dt1");

  RunList deep = FindRuns({top}, true);
  std::vector<std::string> labels;
  for (const archive::Run& run : deep.runs) labels.push_back(run.label);
  // The whole paths are sorted, not each folder by itself. Runs reached through the link would
  // appear here as also-b/A and also-b/deep/C.
  EXPECT_EQ(labels,
            (std::vector<std::string>{top + "/Z", top + "/a", top + "/b/A", top + "/b/deep/C"}));

  // A.DT1 is named twice and gives one run, and the runs come back sorted rather than in the order
  // given. The errors follow the order of the arguments and do not keep the good names from being
  // found. A sample file does not stand for its run.
  RunList named = FindRuns(
      {top + "/b/A.DT1", top + "/Z.DT1", top + "/b/A.DT1", top + "/none", top + "/Z.DT2"}, false);
  ASSERT_EQ(named.runs.size(), 2u);
  EXPECT_EQ(named.runs[0].label, top + "/Z");
  EXPECT_EQ(named.runs[1].label, top + "/b/A");
  EXPECT_EQ(named.runs[1].directory, top + "/b");
  EXPECT_EQ(named.errors,
            (std::vector<std::string>{top + "/none: no such file or directory",
                                      top + "/Z.DT2: neither a directory nor a .DT1 file"}));
}

TEST(FileNameRules, DevicesAndWordsAsTheProgramTakesThem) {
  // Letter case does not matter, and neither does the extension, even an empty one as in "aux.".
  for (const char* name : {"CON", "con.dt1", "User.DT1", "PRN.TAV", "com1.x", "LPT1.DT2", "NUL",
                           "aux.", "ERR.DT1", "line.dt2"}) {
    std::size_t baseLength = 0;
    EXPECT_NE(recordio::FindDeviceName(name, baseLength), nullptr) << name;
  }
  // A longer word, a second dot or a path in front makes it an ordinary name, and of the COM names
  // COM2 is not a device here.
  for (const char* name : {"CON.X.DT1", "CONS.DT1", "COM2.DT1", "./CON.DT1", "XCON", ""}) {
    std::size_t baseLength = 0;
    EXPECT_EQ(recordio::FindDeviceName(name, baseLength), nullptr) << name;
  }
  EXPECT_EQ(archive::ProgramWord("RUN1.DT1"), "RUN1.DT1");
  // The leading "./" names the same file but keeps the word from starting with a dash, as an
  // option would, or with a blank.
  EXPECT_EQ(archive::ProgramWord("--help.DT1"), "./--help.DT1");
  EXPECT_EQ(archive::ProgramWord(" lead.DT1"), "./ lead.DT1");
}

// Only NAME.DT1 files make runs: no directory of that name, no name without its dot; a
// dangling link is left for the program to report, not called irregular.
TEST(FindRuns, WhatIsNotARunDescriptionFileAndWhatIsLeftToTheProgram) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  Touch(directory, {"R.DT1", "RUNDT1", "RUNDT2", ".DT1"});
  // This folder even has a matching sample file, so only its being a directory keeps it from
  // becoming a run.
  fs::create_directory(dir / "D.DT1");
  WriteBytes(dir / "D.DT2", "x");
  // The target is never made. Asking whether R.DT2 exists would follow the link and say no, yet
  // the run must keep it as its sample file and show no problem.
  fs::create_symlink(dir / "gone.DT2", dir / "R.DT2");
  RunList list = FindRuns({dir.string()}, false);
  ASSERT_EQ(list.runs.size(), 1u);
  EXPECT_EQ(list.runs[0].description, "R.DT1");
  EXPECT_EQ(list.runs[0].samples, "R.DT2");
  EXPECT_EQ(list.runs[0].problem, "");
  EXPECT_TRUE(list.errors.empty());

  // The scan passes over ".DT1" silently, but the same file named outright is an error, since the
  // caller asked for it.
  RunList named = FindRuns({(dir / ".DT1").string()}, false);
  EXPECT_TRUE(named.runs.empty());
  EXPECT_EQ(named.errors, std::vector<std::string>{(dir / ".DT1").string() +
                                                   ": neither a directory nor a .DT1 file"});
}

}  // namespace
