// --help and --version: answered only as the one word of the command line; beside other
// words and as typed answers they stay file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_version.h"
#include "tests/e2e/program_runner.h"
#include "tests/e2e/run_fixtures.h"

namespace e2e {
namespace {

// The C runtime of the Windows build ends text lines with CR LF.
std::string LineEnd() {
  const std::string program = ProgramPath();
  return program.size() > 4 && program.substr(program.size() - 4) == ".exe" ? "\r\n" : "\n";
}

std::string WithLineEnds(std::string text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') {
      converted += LineEnd();
    } else {
      converted += c;
    }
  }
  return converted;
}

void WriteRun(const TemporaryDirectory& directory, const std::string& description,
              const std::string& samples) {
  directory.Write(description, RunDescriptionText("Lone option run", 1, {}, {0.002}));
  directory.Write(samples, SampleBytes({ConstantPoint(7, -3, 50, 10, -20)}));
}

TEST(LoneOption, VersionAndHelpGoToStandardOutputAndNothingRuns) {
  for (const std::string word : {"--version", "--help"}) {
    TemporaryDirectory directory;
    WriteRun(directory, "R.DT1", "R.DT2");
    // Answers that would make a run: none of them may be read.
    RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n", {word});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.standardError, "") << word;
    EXPECT_FALSE(directory.Exists("R.TAV")) << word;
    EXPECT_EQ(run.standardOutput.find("Enter name"), std::string::npos) << word;
    if (word == "--version") {
      EXPECT_EQ(run.standardOutput, WithLineEnds("traverse-average " TRAVERSE_VERSION "\n"));
    } else {
      EXPECT_EQ(run.standardOutput.rfind(WithLineEnds("Usage: traverse-average [NAME ...]\n\n"), 0),
                0u)
          << run.standardOutput;
      EXPECT_NE(run.standardOutput.find(WithLineEnds("\nExit status:\n")), std::string::npos);
    }
  }
}

struct FileNameCase {
  const char* name;
  const char* description;  // the names the run's two files get
  const char* samples;
  std::vector<std::string> words;
  const char* input;
};

// Each case averages the same run as one with plain names, into the same bytes.
TEST(LoneOption, BesideOtherWordsOrTypedTheyAreFileNames) {
  const FileNameCase cases[] = {
      {"help then a word", "--help", "R.DT2", {"--help", "R.DT2"}, "\n\nR.TAV\n"},
      {"a word then help", "R.DT1", "--help", {"R.DT1", "--help"}, "\n\nR.TAV\n"},
      {"version then a word", "--version", "R.DT2", {"--version", "R.DT2"}, "\n\nR.TAV\n"},
      {"typed help", "--help", "R.DT2", {}, "--help\nR.DT2\nR.TAV\n"},
  };
  TemporaryDirectory reference;
  WriteRun(reference, "R.DT1", "R.DT2");
  RunResult plain = RunRedirected(reference, "R.DT1\nR.DT2\nR.TAV\n");
  ASSERT_EQ(plain.status, 0) << plain.standardError;
  const std::string averages = reference.Read("R.TAV");

  for (const FileNameCase& c : cases) {
    TemporaryDirectory directory;
    WriteRun(directory, c.description, c.samples);
    RunResult run = RunRedirected(directory, c.input, c.words);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.standardError;
    EXPECT_EQ(run.standardOutput, RedirectedCompletion()) << c.name;
    EXPECT_EQ(run.standardError, "") << c.name;
    EXPECT_EQ(directory.Read("R.TAV"), averages) << c.name;
  }
}

TEST(LoneOption, AMissingFileNamedHelpIsReportedLikeAnyOther) {
  TemporaryDirectory directory;
  RunResult run = RunRedirected(directory, "\n", {"--help", "x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardOutput, "Enter name of input file (______.DT1) : \r\n");
  EXPECT_EQ(run.standardError, ErrorReport("F6416", "OPEN", "--help", "file not found"));

  RunResult typed = RunRedirected(directory, "--version\n");
  EXPECT_EQ(typed.status, 1);
  EXPECT_EQ(typed.standardError, ErrorReport("F6416", "OPEN", "--version", "file not found"));
}

}  // namespace
}  // namespace e2e
