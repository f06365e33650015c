// Whole runs of the program on the fake platform with a failure injected at each step:
// the opens, the reads of both input files, the averages file's writes and close, and
// standard output; each with its report, status and what is left in the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "averaging/driver.h"
#include "recordio/recordio.h"
#include "tests/support/fake_run.h"
#include "tests/support/run_description_text.h"

namespace averaging {
namespace {

using fake::Operation;
using fake::System;
using platform::Failure;

// 30 points make an averages file of 2449 bytes: pieces of 1024, 1024 and 401.
constexpr int POINTS = 30;
// One answer per line for the three prompts, in the order they are asked: run description,
// samples, averages.
const std::string NAMES = "R.DT1\nR.DT2\nR.TAV\n";

const std::string PROMPT_1 = "Enter name of input file (______.DT1) : ";
const std::string PROMPT_2 = " Enter name of input file (______.DT2) : ";
const std::string PROMPT_3 = " Enter name of output file (______.TAV) : ";
const std::string ALL_PROMPTS = PROMPT_1 + PROMPT_2 + PROMPT_3;
// The console output's open line is ended when the run ends.
const std::string PROMPTS_THEN_END[] = {"\r\n", PROMPT_1 + "\r\n", PROMPT_1 + PROMPT_2 + "\r\n",
                                        ALL_PROMPTS + "\r\n"};

// The fixed title and a count factor of 1.0000 keep the text the same for a given number of
// points, so that the averages of two runs can be compared byte for byte.
std::string RunDescriptionText(int points) {
  return fake::RunDescriptionText("fault injection run\r\nTraverse with injected failures\r\n",
                                  points, "1.0000");
}

// Each point is five blocks of 512 equal values, 10240 bytes in all. The last three blocks are
// built from the first two, a and b: a * a + 7, b * b + 1 and a * b. Point 2, for example, holds
// 200, -6, 40007, 37 and -1200. Point 29 has the largest value, 8410007, so nothing overflows.
std::string SampleBytes(int points) {
  std::string bytes;
  for (int point = 0; point < points; ++point) {
    const std::int32_t blocks[5] = {100 * point, -3 * point, 10000 * point * point + 7,
                                    9 * point * point + 1, -300 * point * point};
    for (std::int32_t value : blocks) {
      const auto bits = static_cast<std::uint32_t>(value);
      for (int element = 0; element < 512; ++element) {
        // The low byte goes first, so the value 200 becomes the bytes C8 00 00 00.
        for (int shift = 0; shift < 32; shift += 8)
          bytes.push_back(static_cast<char>(bits >> shift));
      }
    }
  }
  return bytes;
}

// The text expected on standard error. The statement is the one that was running when the failure
// showed, so a lost write can be reported under CLOSE as well as under WRITE.
std::string Report(const std::string& code, const std::string& statement, const std::string& name,
                   const std::string& text) {
  return "\r\nrun-time error " + code + ": " + statement + "(" + name + ")\r\n- " + text + "\r\n";
}

// Each test first makes an undisturbed run, then arranges a new system, injects failures, runs
// again and compares with the undisturbed result. The order Arrange, Fail, Run matters: failures
// belong to the fake system, and Arrange starts a fresh one.
class FaultInjectionTest : public fake::FakeRun {
 protected:
  void SetUp() override {
    fake::FakeRun::SetUp();
    // The clean run leaves its own calls and its R.TAV in the fake system, so a test has to call
    // Arrange before its own run.
    averages_ = CleanAverages();
  }

  // A fresh fake system holding the two input files.
  void Arrange() {
    fake::InstallFakePlatform();
    AddFile("R.DT1", runDescription_);
    AddFile("R.DT2", samples_);
  }
  // Returns the exit status: 0 for a completed run, 1 for the run-time errors injected here. The
  // console unit is set up first because the prompts and the stop message go through it.
  int Run(const std::string& input = NAMES) {
    System().standardInput = input;
    return fake::RunUntilExit([] {
      recordio::SetUpConsoleUnit();
      RunAveraging();
    });
  }
  // Occurrences count from 1 among the calls of this operation on this name, so reads of R.DT1 do
  // not shift the numbers for R.DT2. acceptedBytes is how much of a failing write still reaches
  // the file.
  void Fail(Operation operation, const std::string& name, Failure failure,
            std::vector<int> occurrences, std::size_t acceptedBytes = 0) {
    for (int occurrence : occurrences) {
      System().failures.push_back({operation, occurrence, failure, name, acceptedBytes});
    }
  }
  // The input files are as they were and were never written to.
  void ExpectInputsUntouched() {
    EXPECT_EQ(FileBytes("R.DT1"), runDescription_);
    EXPECT_EQ(FileBytes("R.DT2"), samples_);
    // Equal contents alone would not show a write that put the same bytes back, so the calls are
    // checked too.
    EXPECT_TRUE(fake::CallsOf(Operation::WRITE, "R.DT1").empty());
    EXPECT_TRUE(fake::CallsOf(Operation::WRITE, "R.DT2").empty());
  }
  // An input failure ends the run before the averages file is asked for.
  void ExpectNoAveragesFile() {
    // No name is given here, so an attempt to create a file under some other name is caught as
    // well.
    EXPECT_TRUE(fake::CallsOf(Operation::CREATE_NEW).empty());
    EXPECT_EQ(System().files.count("R.TAV"), 0U);
  }

  // Both inputs are built with the fixture object, before SetUp runs, because the clean run in
  // SetUp already needs them.
  const std::string runDescription_ = RunDescriptionText(POINTS);
  const std::string samples_ = SampleBytes(POINTS);
  std::string averages_;  // what an undisturbed run writes

 private:
  // Besides returning the reference bytes, this checks the numbers of writes that the tests rely
  // on when they pick an occurrence to fail. The checks are EXPECT and not ASSERT because a fatal
  // assertion cannot be used in a function that returns a value.
  std::string CleanAverages() {
    Arrange();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(System().standardError, "");
    EXPECT_EQ(System().standardOutput, ALL_PROMPTS + "\r\nStop - Program terminated.\r\n\r\n");
    // The pieces that the failures below interrupt.
    std::vector<fake::Call> writes = fake::CallsOf(Operation::WRITE, "R.TAV");
    EXPECT_EQ(writes.size(), 3U);
    // The loop also stops at writes.size(), since a failed EXPECT above does not end the function.
    for (std::size_t index = 0; index < writes.size() && index < 2; ++index) {
      EXPECT_EQ(writes[index].count, 1024U);
    }
    // Writes 1 to 3 are the prompts and write 6 is the final line end; FailingStandardOutput fails
    // writes by these numbers.
    EXPECT_EQ(fake::CallsOf(Operation::WRITE, "<stdout>").size(), 6U);
    const std::string bytes = FileBytes("R.TAV");
    // For 30 points this is 199 + 2250 = 2449 bytes, which leaves 401 for the third piece.
    EXPECT_EQ(bytes.size(), 199U + 75U * POINTS);
    return bytes;
  }
};

TEST_F(FaultInjectionTest, EachInputFileIsClosedBeforeTheNextNameIsAskedFor) {
  Arrange();
  ASSERT_EQ(Run(), 0) << System().standardError;
  const std::vector<fake::Call>& calls = System().calls;
  std::vector<std::size_t> prompts;
  // calls.size() stands for "not closed": it is above every prompt's index, so the comparisons at
  // the end fail if no close is found.
  std::size_t descriptionClosed = calls.size();
  std::size_t samplesClosed = calls.size();
  for (std::size_t index = 0; index < calls.size(); ++index) {
    const fake::Call& call = calls[index];
    if (call.operation == Operation::WRITE && call.name == "<stdout>") prompts.push_back(index);
    if (call.operation != Operation::CLOSE) continue;
    // The minimum keeps the first close, should the file be closed more than once.
    if (call.name == "R.DT1") descriptionClosed = std::min(descriptionClosed, index);
    if (call.name == "R.DT2") samplesClosed = std::min(samplesClosed, index);
  }
  // This must be fatal, because prompts[1] and prompts[2] are read next.
  ASSERT_GE(prompts.size(), 3U);
  EXPECT_LT(descriptionClosed, prompts[1]);
  EXPECT_LT(samplesClosed, prompts[2]);
}

TEST_F(FaultInjectionTest, EveryOpenFailureOfEachFile) {
  struct Reason {
    Failure failure;
    std::string code;
    std::string text;
  };
  const Reason reasons[] = {
      {Failure::NO_SUCH_FILE, "F6416", "file not found"},
      {Failure::ACCESS_DENIED, "F6414", "access not allowed"},
      {Failure::FILE_EXISTS, "F6415", "file already exists"},
      {Failure::NO_FREE_HANDLE, "F6417", "too many open files"},
      {Failure::INVALID_REQUEST, "F6412", "SHARE not installed"},
      {Failure::OTHER, "F6414", "access not allowed"},
  };
  struct File {
    std::string name;
    Operation open;
    // The number of prompts shown by the time this file is opened; it is also the index into
    // PROMPTS_THEN_END.
    int prompts;
  };
  const File files[] = {{"R.DT1", Operation::OPEN_EXISTING, 1},
                        {"R.DT2", Operation::OPEN_EXISTING, 2},
                        {"R.TAV", Operation::CREATE_NEW, 3}};
  for (const File& file : files) {
    for (const Reason& reason : reasons) {
      SCOPED_TRACE(file.name + " " + reason.code + " " + reason.text);
      Arrange();
      // An open that is denied is tried again in other modes, up to three times. Failing just the
      // first two would let the third succeed, which is a different case, tested in
      // RefusedReadsOfTheInputFiles.
      Fail(file.open, file.name, reason.failure, {1, 2, 3});
      EXPECT_EQ(Run(), 1);
      EXPECT_EQ(System().standardError, Report(reason.code, "OPEN", file.name, reason.text));
      EXPECT_EQ(System().standardOutput, PROMPTS_THEN_END[file.prompts]);
      ExpectInputsUntouched();
      EXPECT_EQ(System().files.count("R.TAV"), 0U);
      // For R.TAV itself a create is attempted, so only the absence of the file can be checked
      // there.
      if (file.prompts < 3) ExpectNoAveragesFile();
    }
  }
}

// No failure is injected: the name is simply taken already. Naming an input file as the output
// must be refused in the same way, although the run has finished reading it by then.
TEST_F(FaultInjectionTest, ExistingFileNamedForTheAveragesIsNeverChanged) {
  for (const std::string name : {"OLD.TAV", "R.DT1", "R.DT2"}) {
    SCOPED_TRACE(name);
    Arrange();
    AddFile("OLD.TAV", "earlier results\r\n");
    const std::string before = FileBytes(name);
    EXPECT_EQ(Run("R.DT1\nR.DT2\n" + name + "\n"), 1);
    EXPECT_EQ(System().standardError, Report("F6415", "OPEN", name, "file already exists"));
    EXPECT_EQ(System().standardOutput, PROMPTS_THEN_END[3]);
    EXPECT_EQ(FileBytes(name), before);
    EXPECT_TRUE(fake::CallsOf(Operation::WRITE, name).empty());
    ExpectInputsUntouched();
  }
}

TEST_F(FaultInjectionTest, RefusedReadsOfTheInputFiles) {
  struct Case {
    const char* name;
    std::string file;
    int refusedRead;  // 0: the file could only be opened for writing
    int prompts;
    bool pipe = false;  // a file is read in large blocks, a pipe in record pieces
  };
  // A pipe takes ten reads per point. Reads 31 to 40 therefore belong to the fourth point, and
  // read 37 is the seventh of them; read 300 is the last of the 30 points.
  const Case cases[] = {
      {"run description", "R.DT1", 1, 1},
      {"run description opened write-only", "R.DT1", 0, 1},
      {"first sample read", "R.DT2", 1, 2},
      {"first sample read of a pipe", "R.DT2", 1, 2, true},
      {"a block of point 4 of a pipe", "R.DT2", 37, 2, true},
      {"last sample read of a pipe", "R.DT2", 10 * POINTS, 2, true},
      {"sample file opened write-only", "R.DT2", 0, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Arrange();
    System().files["R.DT2"].regular = !test.pipe;
    if (test.refusedRead > 0) {
      Fail(Operation::READ, test.file, Failure::ACCESS_DENIED, {test.refusedRead});
    } else {
      // With two attempts refused, the third opens the file for writing only. The open then counts
      // as a success, and the error appears at the first READ with the same report as a refused
      // read.
      Fail(Operation::OPEN_EXISTING, test.file, Failure::ACCESS_DENIED, {1, 2});
    }
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(System().standardError,
              Report("F6500", "READ", test.file, "file not open for reading or file locked"));
    EXPECT_EQ(System().standardOutput, PROMPTS_THEN_END[test.prompts]);
    ExpectInputsUntouched();
    ExpectNoAveragesFile();
  }
}

TEST_F(FaultInjectionTest, ShortSampleFileLeavesNoAveragesFile) {
  Arrange();
  // 15000 bytes are one whole point of 10240 and 4760 bytes of the second, so the file ends in the
  // middle of a point.
  AddFile("R.DT2", samples_.substr(0, 15000));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(System().standardError, Report("F6501", "READ", "R.DT2", "end of file encountered"));
  EXPECT_EQ(System().standardOutput, PROMPTS_THEN_END[2]);
  ExpectNoAveragesFile();
}

TEST_F(FaultInjectionTest, WriteFailuresOfTheAveragesFileKeepWhatTheSystemTook) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string report;
    std::size_t kept;  // bytes of the undisturbed averages file that are in the file
  };
  const std::string full = "no space left on device";
  const std::string readOnly = "file read-only or locked against writing";
  // The returned function holds copies of the arguments, because it is called long after fail has
  // returned. It cannot inject at once: the Arrange in the loop below would discard the failure.
  auto fail = [this](int occurrence, Failure failure, std::size_t accepted = 0) {
    return [=, this] { Fail(Operation::WRITE, "R.TAV", failure, {occurrence}, accepted); };
  };
  // The first two pieces are written by WRITE and the remaining 401 bytes by CLOSE, which decides
  // the statement in each report. A disk of 1500 bytes takes the first piece and 476 bytes of the
  // second; one of 2100 takes two pieces and 52 bytes of the third. In the last case the second
  // create attempt, for reading, succeeds, so the error waits until the first write.
  const Case cases[] = {
      {"first piece", fail(1, Failure::NO_SPACE), Report("F6422", "WRITE", "R.TAV", full), 0},
      {"second piece", fail(2, Failure::NO_SPACE), Report("F6422", "WRITE", "R.TAV", full), 1024},
      {"second piece partly taken", fail(2, Failure::NO_SPACE, 300),
       Report("F6422", "WRITE", "R.TAV", full), 1324},
      {"rest at the close", fail(3, Failure::NO_SPACE), Report("F6422", "CLOSE", "R.TAV", full),
       2048},
      {"disk full after 1500 bytes", [] { System().diskSpace = 1500; },
       Report("F6422", "WRITE", "R.TAV", full), 1500},
      {"disk full after 2100 bytes", [] { System().diskSpace = 2100; },
       Report("F6422", "CLOSE", "R.TAV", full), 2100},
      {"write refused", fail(1, Failure::READ_ONLY), Report("F6421", "WRITE", "R.TAV", readOnly),
       0},
      {"write refused at the close", fail(3, Failure::ACCESS_DENIED),
       Report("F6421", "CLOSE", "R.TAV", readOnly), 2048},
      {"created for reading only",
       [this] { Fail(Operation::CREATE_NEW, "R.TAV", Failure::ACCESS_DENIED, {1}); },
       Report("F6421", "WRITE", "R.TAV", readOnly), 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Arrange();
    test.arrange();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(System().standardError, test.report);
    EXPECT_EQ(System().standardOutput, PROMPTS_THEN_END[3]);
    // What was accepted before the failure stays in the file and must be an exact beginning of the
    // undisturbed averages: neither removed nor padded.
    EXPECT_EQ(FileBytes("R.TAV"), averages_.substr(0, test.kept));
    ExpectInputsUntouched();
  }
}

TEST_F(FaultInjectionTest, InputsThatCanOnlyBeReadAndAnAveragesFileThatCanOnlyBeWritten) {
  // None of these is a failure: the opens fall back and the run completes as usual.
  Arrange();
  System().files["R.DT1"].readOnly = true;
  System().files["R.DT2"].readOnly = true;
  // Refusing the first two attempts leaves the write-only one, which is enough for a complete
  // averages file.
  Fail(Operation::CREATE_NEW, "R.TAV", Failure::ACCESS_DENIED, {1, 2});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(System().standardError, "");
  EXPECT_EQ(FileBytes("R.TAV"), averages_);
  ExpectInputsUntouched();
  const auto modes = [](Operation operation, const std::string& name) {
    std::vector<platform::OpenMode> tried;
    for (const fake::Call& call : fake::CallsOf(operation, name)) {
      // For an open or create call the fake records the requested mode in count, the field that
      // holds the byte count for a write.
      tried.push_back(static_cast<platform::OpenMode>(call.count));
    }
    return tried;
  };
  // Inputs are asked for in READ mode first, so a read-only file opens at the first attempt and
  // the list has a single entry.
  const std::vector<platform::OpenMode> readOnly = {platform::OpenMode::READ};
  EXPECT_EQ(modes(Operation::OPEN_EXISTING, "R.DT1"), readOnly);
  EXPECT_EQ(modes(Operation::OPEN_EXISTING, "R.DT2"), readOnly);
  EXPECT_EQ(modes(Operation::CREATE_NEW, "R.TAV"),
            (std::vector{platform::OpenMode::READ_WRITE, platform::OpenMode::READ,
                         platform::OpenMode::WRITE}));
}

TEST_F(FaultInjectionTest, FailingStandardOutput) {
  struct Case {
    const char* name;
    Failure failure;
    std::vector<int> failedWrites;
    std::string code;
    std::string text;
    std::string output;
    bool averagesWritten;
  };
  // Eight failures exceed the six writes of a clean run, so the line end written on exit fails too
  // and the output stays empty. When only write 3 fails, that line end still gets through after
  // the first two prompts.
  const Case cases[] = {
      {"every write",
       Failure::NO_SPACE,
       {1, 2, 3, 4, 5, 6, 7, 8},
       "F6422",
       "no space left on device",
       "",
       false},
      {"closed pipe",
       Failure::READ_ONLY,
       {1, 2, 3, 4, 5, 6, 7, 8},
       "F6421",
       "file read-only or locked against writing",
       "",
       false},
      {"third prompt",
       Failure::NO_SPACE,
       {3},
       "F6422",
       "no space left on device",
       PROMPT_1 + PROMPT_2 + "\r\n",
       false},
      // The stop's own bytes go out directly; the line end that closes the console
      // output at the end of the run is an exit action, and its failure counts.
      {"line end after the stop",
       Failure::NO_SPACE,
       {6},
       "F6422",
       "no space left on device",
       ALL_PROMPTS + "\r\nStop - Program terminated.\r\n",
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Arrange();
    Fail(Operation::WRITE, "<stdout>", test.failure, test.failedWrites);
    // The status is 1 even when only the last line end is lost and the averages file is already
    // complete.
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(System().standardError, Report(test.code, "WRITE", "CON", test.text));
    EXPECT_EQ(System().standardOutput, test.output);
    ExpectInputsUntouched();
    if (test.averagesWritten) {
      EXPECT_EQ(FileBytes("R.TAV"), averages_);
    } else {
      ExpectNoAveragesFile();
    }
  }
  // A failure at the first prompt stops the run before any file is opened.
  Arrange();
  Fail(Operation::WRITE, "<stdout>", Failure::NO_SPACE, {1});
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(fake::CallsOf(Operation::OPEN_EXISTING).empty());
}

}  // namespace
}  // namespace averaging
