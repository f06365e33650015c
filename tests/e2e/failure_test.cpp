// End-to-end runs that end with a run-time error or an arithmetic fault: the exact
// report, the status, and which files exist afterwards.
#include <gtest/gtest.h>

#include "tests/e2e/program_runner.h"
#include "tests/e2e/run_fixtures.h"

namespace e2e {
namespace {

// Runs the program in temporary directories and checks how it fails. WriteRun supplies a valid
// pair of input files, which a test then damages, replaces or names wrongly before starting the
// run. Most tests redirect the input and compare the output, error report and status; the last two
// use a terminal session to see what happens to typed input. How many prompts were shown tells how
// far a run got before it failed.
const std::string FIRST_PROMPT = "Enter name of input file (______.DT1) : ";
// Redirected answers are not echoed, so the second prompt follows the first on the same line.
const std::string TWO_PROMPTS = FIRST_PROMPT + " Enter name of input file (______.DT2) : ";

// The description and the samples are built for the same number of points, so the run is valid
// until a test changes a file. Point n is placed at 0.001 * (n + 1), giving 0.001 and 0.002 by
// default.
void WriteRun(const TemporaryDirectory& directory, int points = 2) {
  std::vector<double> positions;
  std::vector<PointSamples> samples;
  for (int point = 0; point < points; ++point) {
    positions.push_back(0.001 * (point + 1));
    samples.push_back(ConstantPoint(point, 2, 3, 4, 5));
  }
  directory.Write("R.DT1", RunDescriptionText("Failure run", points, {}, positions));
  directory.Write("R.DT2", SampleBytes(samples));
}

struct FailureCase {
  const char* name;
  std::string input;
  std::string expectedOutput;
  std::string expectedError;
};

TEST(Failure, ReportsAndStatusesOfBadNamesAndMissingFiles) {
  // A file is opened before the next name is asked for, so a bad first name shows one prompt and a
  // bad second name two. A device name is recognised in any case and with an extension: con.dt2 is
  // reported as con. For a blank name the open itself asks again, so input ending there is an OPEN
  // error with an empty name.
  const FailureCase cases[] = {
      {"missing run description", "X.DT1\n", FIRST_PROMPT + "\r\n",
       ErrorReport("F6416", "OPEN", "X.DT1", "file not found")},
      {"missing directory", "no/X.DT1\n", FIRST_PROMPT + "\r\n",
       ErrorReport("F6416", "OPEN", "no/X.DT1", "file not found")},
      {"missing sample file", "R.DT1\nDATA.DT2\n", TWO_PROMPTS + "\r\n",
       ErrorReport("F6416", "OPEN", "DATA.DT2", "file not found")},
      {"sample file named after the console", "R.DT1\ncon.dt2\n", TWO_PROMPTS + "\r\n",
       ErrorReport("F6202", "OPEN", "con", "terminal I/O not consistent with OPEN options")},
      {"a directory", "sub\n", FIRST_PROMPT + "\r\n",
       ErrorReport("F6414", "OPEN", "sub", "access not allowed")},
      {"console input ends", "R.DT1\n", TWO_PROMPTS + "\r\n",
       ErrorReport("F6501", "READ", "CON", "end of file encountered")},
      {"console input ends at the blank-name prompt", "\n",
       FIRST_PROMPT + "\r\nFile name missing or blank - please enter file name\r\nUNIT 12? \r\n",
       ErrorReport("F6501", "OPEN", "", "end of file encountered")},
  };
  for (const FailureCase& failure : cases) {
    SCOPED_TRACE(failure.name);
    TemporaryDirectory directory;
    WriteRun(directory);
    std::filesystem::create_directory(directory.Path() / "sub");
    RunResult run = RunRedirected(directory, failure.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, failure.expectedOutput);
    EXPECT_EQ(run.standardError, failure.expectedError);
    // The full listing is compared, so a file created before the failure would be noticed.
    EXPECT_EQ(directory.Names(), (std::vector<std::string>{"R.DT1", "R.DT2", "sub"}));
  }
}

TEST(Failure, ExistingAveragesFileIsLeftUntouched) {
  // The second name is the run's own input file, which must be refused like any other existing
  // file.
  for (const char* name : {"OLD.TAV", "R.DT1"}) {
    SCOPED_TRACE(name);
    TemporaryDirectory directory;
    WriteRun(directory);
    directory.Write("OLD.TAV", "keep these bytes\r\n");
    const std::string before = directory.Read(name);
    RunResult run = RunRedirected(directory, std::string("R.DT1\nR.DT2\n") + name + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, std::string(REDIRECTED_PROMPTS) + "\r\n");
    EXPECT_EQ(run.standardError, ErrorReport("F6415", "OPEN", name, "file already exists"));
    EXPECT_EQ(directory.Read(name), before);
  }
}

TEST(Failure, ShortSampleFileEndsTheRunBeforeTheThirdPrompt) {
  // Part of point 2 is there: records A and B and 664 bytes of record C.
  TemporaryDirectory directory;
  WriteRun(directory);
  directory.Write("R.DT2", directory.Read("R.DT2").substr(0, 15000));
  // All three names are supplied, so the missing third prompt comes from the sample data running
  // out, not from the console input.
  RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardOutput, TWO_PROMPTS + "\r\n");
  EXPECT_EQ(run.standardError, ErrorReport("F6501", "READ", "R.DT2", "end of file encountered"));
  EXPECT_FALSE(directory.Exists("R.TAV"));
}

TEST(Failure, BadFieldsOfTheRunDescription) {
  struct FieldCase {
    std::string countLine;
    std::string code;
    std::string text;
  };
  // Each text is the whole third record. The REAL cases fill the first constant's eleven columns
  // after the three of the count, so the bad character lies inside that field. 4.E38 has a decimal
  // point and gets no implied decimals, which leaves it above the largest float, about 3.4e38.
  const FieldCase cases[] = {
      {" 1A", "F6100", "INTEGER overflow on input"},
      {"1.0", "F6101", "invalid INTEGER"},
      {"##1", "F6302", "multiple radix specifiers"},
      {"1#1", "F6303", "illegal radix specifier"},
      {"  1       1.5X", "F6103", "invalid REAL"},
      {"  1        ..5", "F6102", "REAL indefinite ( uninitialized or previous error )"},
      // Leading zeros are no digits of the number: the points still come first.
      {"  1      00..5", "F6102", "REAL indefinite ( uninitialized or previous error )"},
      {"  1      4.E38", "F6104", "REAL math overflow"},
  };
  for (const FieldCase& field : cases) {
    SCOPED_TRACE(field.countLine);
    TemporaryDirectory directory;
    WriteRun(directory, 1);
    directory.Write("R.DT1", "\r\ntitle\r\n" + field.countLine + "\r\n     0.001\r\n");
    RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardOutput, FIRST_PROMPT + "\r\n");
    EXPECT_EQ(run.standardError, ErrorReport(field.code, "READ", "R.DT1", field.text));
  }
}

TEST(Failure, RunDescriptionEndingBeforeItsPositions) {
  // Eight points need a second positions record, because one holds seven. Zero points still need
  // one record, and the last text ends before the title.
  for (const std::string& text : {std::string("\r\ntitle\r\n  8\r\n1 2 3 4 5 6 7\r\n"),
                                  std::string("\r\ntitle\r\n  0\r\n"), std::string("\r\n")}) {
    TemporaryDirectory directory;
    WriteRun(directory);
    directory.Write("R.DT1", text);
    RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardError, ErrorReport("F6501", "READ", "R.DT1", "end of file encountered"));
  }
}

// Gives a two-point description with chosen factors, each right-aligned in eleven columns. A text
// must not exceed 11 characters, or the unsigned subtraction wraps to a huge length. The v factor
// "1" has no point and so reads as 0.0001. The parameters are in the opposite order to their
// fields on the line.
std::string HugeConstants(const std::string& countFactor, const std::string& uFactor) {
  auto field = [](const std::string& text) { return std::string(11 - text.size(), ' ') + text; };
  return "\r\nOverflow run\r\n  2" + field("0") + field("0") + field(uFactor) + field("1") +
         field(countFactor) + field("2.5") + "\r\n     0.001     0.002\r\n";
}

TEST(Failure, OverflowOfAResultEndsWithTheArithmeticFault) {
  TemporaryDirectory directory;
  WriteRun(directory);
  // With both factors at 1e30 a result passes the float limit while the samples are being
  // averaged. That is before the third prompt, so no averages file is created.
  directory.Write("R.DT1", HugeConstants("1.E30", "1.E30"));
  RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n");
  EXPECT_EQ(run.status, 132);
  EXPECT_EQ(run.standardOutput, TWO_PROMPTS + "\r\n");
  EXPECT_EQ(run.standardError,
            "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
  EXPECT_FALSE(directory.Exists("R.TAV"));
}

TEST(Failure, OverflowOfAScaledValueKeepsTheRowsBeforeIt) {
  // Point 1 averages to 0, point 2 to 1e36 m/s, which overflows when scaled to mm/s; its
  // second-order block cancels the wrapped square 10^12 mod 2^32.
  TemporaryDirectory directory;
  // 10^12 less 233 times 2^32 is -727379968, the signed 32-bit value given for point 2. Its
  // average of 1e36 still fits a float, but 1000 times that is 1e39 and does not, so the fault
  // comes only when the row is scaled for writing.
  directory.Write("R.DT2", SampleBytes({ConstantPoint(0, 0, 0, 0, 0),
                                        ConstantPoint(1000000, 0, -727379968, 0, 0)}));
  directory.Write("R.DT1", HugeConstants("1.", "1.E30"));
  RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n");
  EXPECT_EQ(run.status, 132);
  EXPECT_EQ(run.standardError,
            "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
  const std::string averages = directory.Read("R.TAV");
  // A row is 75 bytes: 13 columns for the first value, 12 for each of the other five, and CR LF.
  // The position 0.001 m appears as 1 mm.
  EXPECT_EQ(averages.substr(averages.size() - 75),
            "   1.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00\r\n");
  // Five line ends are the title's two and one each for the count line, the column header and the
  // single row, so nothing of point 2 was written.
  EXPECT_EQ(std::count(averages.begin(), averages.end(), '\n'), 5);
}

TEST(Failure, TypedInputNotReadIsDiscardedOnlyWhenTheRunFails) {
  if (HasRunner()) GTEST_SKIP() << "no pseudo-terminal through a runner";
  const std::string SHELL_INPUT = "echo typed ahead\n";
  {
    // The rest of a line too long for the console buffer, and whatever was typed after it,
    // would otherwise be read by the shell as commands.
    TemporaryDirectory directory;
    WriteRun(directory);
    TerminalSession session(directory, {}, AfterProgram::SHOW_INPUT_LEFT);
    ASSERT_TRUE(session.WaitFor(FIRST_PROMPT)) << session.Screen();
    // The shell command is sent together with the overlong answer, so it is already waiting when
    // the read fails.
    session.Type(std::string(200, 'x') + "\n" + SHELL_INPUT);
    EXPECT_EQ(session.Finish(), 1);
    const std::string report = ErrorReport("F6407", "READ", "CON", "terminal buffer overflow");
    const std::string& screen = session.Screen();
    // This has to stop the test when the report is absent, because the offset computed below would
    // then be meaningless.
    ASSERT_NE(screen.find(report), std::string::npos) << screen;
    // The end of the run still closes the prompt's line; then nothing is left to read.
    EXPECT_EQ(screen.substr(screen.find(report) + report.size()), "\r\n[input left: ]");
  }
  {
    // A run that completes leaves the type-ahead to the shell.
    TemporaryDirectory directory;
    WriteRun(directory);
    TerminalSession session(directory, {}, AfterProgram::SHOW_INPUT_LEFT);
    ASSERT_TRUE(session.WaitFor(FIRST_PROMPT)) << session.Screen();
    session.Type("R.DT1\n");
    ASSERT_TRUE(session.WaitFor("(______.DT2) : ")) << session.Screen();
    session.Type("R.DT2\n");
    ASSERT_TRUE(session.WaitFor("(______.TAV) : ")) << session.Screen();
    // The command follows the last answer in one piece, so it is queued before the program can
    // finish.
    session.Type("R.TAV\n" + SHELL_INPUT);
    EXPECT_EQ(session.Finish(), 0);
    const std::string end = "Stop - Program terminated.\r\n[input left: " + SHELL_INPUT + "]";
    EXPECT_TRUE(session.Screen().ends_with(end)) << session.Screen();
  }
}

TEST(Failure, AFailingRunInTheBackgroundOfATerminalEndsWithItsReport) {
  if (HasRunner()) GTEST_SKIP() << "no pseudo-terminal through a runner";
  // The read of the first name fails there. A background job must leave the terminal's
  // type-ahead alone: flushing it would stop the run with SIGTTOU instead of ending it.
  TemporaryDirectory directory;
  WriteRun(directory);
  // Nothing is typed here: the failure must come from reading the terminal in the background, not
  // from an answer.
  TerminalSession session(directory, {}, AfterProgram::RUN_IN_BACKGROUND);
  EXPECT_EQ(session.Finish(), 1) << session.Screen();
  EXPECT_NE(session.Screen().find(
                ErrorReport("F6500", "READ", "CON", "file not open for reading or file locked")),
            std::string::npos)
      << session.Screen();
}

}  // namespace
}  // namespace e2e
