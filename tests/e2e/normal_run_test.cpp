// End-to-end runs that complete: exact streams, averages file and exit status, with
// redirected streams and on a terminal.
#include <gtest/gtest.h>

#include "tests/e2e/program_runner.h"
#include "tests/e2e/run_fixtures.h"

namespace e2e {
namespace {

const std::string TITLE = "E2E boundary layer run";

// Pads with blanks to 80 characters: the 22 of TITLE get 58 more. TITLE must not be longer than
// 80, because the unsigned subtraction would wrap to a huge blank count.
std::string PaddedTitle() { return TITLE + std::string(80 - TITLE.size(), ' '); }

// There are 81 characters before the line end. The console tests take substr(1, 80) of this, which
// drops the first blank and the line end but keeps the blank after the closing bracket.
const char* HEADER =
    "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) \r\n";

// Two points whose averages are exact enough to show known digits.
void WriteTwoPointRun(const TemporaryDirectory& directory, const std::string& base = "R") {
  // With factors of 0.001 one count is 1 mm/s, so 12345 counts must print as 1.2345E+04, and one
  // squared count as 1 mm.mm/s/s.
  RunConstants constants;
  constants.uFactor = 0.001;
  constants.vFactor = 0.001;
  directory.Write(base + ".DT1", RunDescriptionText(TITLE, 2, constants, {0.0015, 0.0125}));
  // Each squared or mixed value is the product of the means plus a small remainder, and the
  // program must recover that remainder. For the first point 12345 * 12345 + 4 leaves 4, 250 * 250
  // + 9 leaves 9 and 12345 * -250 - 6 leaves -6; the second point leaves 16, 1 and 2.
  directory.Write(
      base + ".DT2",
      SampleBytes({ConstantPoint(12345, -250, 12345 * 12345 + 4, 250 * 250 + 9, 12345 * -250 - 6),
                   ConstantPoint(20000, 100, 400000016, 10001, 2000002)}));
}

// The file opens with an empty record, then come title, count line, header and one row per point.
// Positions go in as metres and come out as millimetres: 0.0015 prints as 1.5000E+00. A change to
// WriteTwoPointRun must be matched here and in the console texts below, which repeat these rows.
std::string ExpectedAverages() {
  return "\r\n" + PaddedTitle() + "\r\n" + "    2 Y points   Freq 2.500 Hz\r\n" + HEADER +
         "   1.5000E+00  1.2345E+04 -2.5000E+02  4.0000E+00  9.0000E+00 -6.0000E+00\r\n"
         "   1.2500E+01  2.0000E+04  1.0000E+02  1.6000E+01  1.0000E+00  2.0000E+00\r\n";
}

TEST(NormalRun, RedirectedStreamsWriteTheAveragesFile) {
  for (InputKind kind : {InputKind::FILE, InputKind::PIPE}) {
    // A new directory for each input kind, so an R.TAV from the file pass cannot satisfy the pipe
    // pass.
    TemporaryDirectory directory;
    WriteTwoPointRun(directory);
    RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nR.TAV\n", {}, kind);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardOutput, RedirectedCompletion());
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(directory.Read("R.TAV"), ExpectedAverages());
  }
}

// The CR of each CR LF answer must not become part of a name, or the input files would not be
// found. The averages are read back as run1.tav, so the typed case has to survive on a
// case-sensitive file system.
TEST(NormalRun, CarriageReturnLineEndsAndLowerCaseNames) {
  TemporaryDirectory directory;
  WriteTwoPointRun(directory, "run1");
  RunResult run = RunRedirected(directory, "run1.DT1\r\nrun1.DT2\r\nrun1.tav\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(directory.Read("run1.tav"), ExpectedAverages());
}

TEST(NormalRun, NamesFromCommandLineWordsForBlankAnswers) {
  TemporaryDirectory directory;
  WriteTwoPointRun(directory);
  RunResult run = RunRedirected(directory, "\n\n\n", {"R.DT1", "R.DT2", "R.TAV"});
  EXPECT_EQ(run.status, 0);
  // No "UNIT" prompt shows up: three blank answers with three words left count as complete
  // answers.
  EXPECT_EQ(run.standardOutput, RedirectedCompletion());
  EXPECT_EQ(directory.Read("R.TAV"), ExpectedAverages());
}

// Words are used up by blank answers, not by position. Here the first name is typed, so the blank
// second answer takes R.DT2 although it is the first word.
TEST(NormalRun, TypedNameUsesNoWordAndTheNextBlankTakesTheFirstWord) {
  TemporaryDirectory directory;
  WriteTwoPointRun(directory);
  // The typed third name leaves the second word unused.
  RunResult run = RunRedirected(directory, "R.DT1\n\nR.TAV\n", {"R.DT2", "unused"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(directory.Read("R.TAV"), ExpectedAverages());
  EXPECT_FALSE(directory.Exists("unused"));
  // One word only: the third blank name is asked for.
  RunResult second = RunRedirected(directory, "R.DT1\n\n\nOTHER.TAV\n", {"R.DT2"});
  EXPECT_EQ(second.status, 0);
  // The blank third answer finds no word left, so the name is asked for again by unit number, and
  // OTHER.TAV answers that. Both input names are asked for as unit 12, the output name as unit 13.
  EXPECT_EQ(second.standardOutput,
            "Enter name of input file (______.DT1) :  Enter name of input file (______.DT2) : "
            " Enter name of output file (______.TAV) : \r\n"
            "File name missing or blank - please enter file name\r\nUNIT 13? \r\n" +
                std::string(STOP_LINE) + "\r\n");
  EXPECT_EQ(directory.Read("OTHER.TAV"), ExpectedAverages());
}

// There are no command line words to fall back on. The empty line, the line of two blanks and the
// second empty line each bring up the unit prompt once, which makes three before R.DT1 is
// accepted.
TEST(NormalRun, BlankNamePromptRepeatsWhileAnswersAreBlank) {
  TemporaryDirectory directory;
  WriteTwoPointRun(directory);
  RunResult run = RunRedirected(directory, "\n  \n\nR.DT1\nR.DT2\nR.TAV\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardOutput,
            "Enter name of input file (______.DT1) : \r\n"
            "File name missing or blank - please enter file name\r\nUNIT 12? "
            "File name missing or blank - please enter file name\r\nUNIT 12? "
            "File name missing or blank - please enter file name\r\nUNIT 12? "
            " Enter name of input file (______.DT2) :  Enter name of output file (______.TAV) : "
            "\r\n" +
                std::string(STOP_LINE) + "\r\n");
  EXPECT_EQ(directory.Read("R.TAV"), ExpectedAverages());
}

TEST(NormalRun, LongTypedNamesKeepTenCharactersAndLeadingBlanksAreTrimmed) {
  TemporaryDirectory directory;
  WriteTwoPointRun(directory, "RUN1");
  // "RUN1.DT1xyz" keeps "RUN1.DT1xy": a missing file whose report shows the cut name.
  RunResult cut = RunRedirected(directory, "RUN1.DT1xyz\n");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.standardError, ErrorReport("F6416", "OPEN", "RUN1.DT1xy", "file not found"));
  // Two blanks and eight letters make exactly ten characters, so these names stay whole whether
  // the cut or the trim comes first.
  RunResult blanks = RunRedirected(directory, "  RUN1.DT1\n  RUN1.DT2\n  RUN1.TAV\n");
  EXPECT_EQ(blanks.status, 0);
  EXPECT_EQ(directory.Read("RUN1.TAV"), ExpectedAverages());
}

// One turn of a terminal dialogue: the text to wait for, then the keys to type.
struct DialogueTurn {
  // WaitFor matches this against the end of the screen, so it has to include the blank that closes
  // the prompt.
  std::string awaited;
  // The newline at the end hands the line to the program; without it the program would go on
  // waiting.
  std::string typed;
};

TEST(NormalRun, InteractiveDialoguesOnATerminal) {
  if (HasRunner()) GTEST_SKIP() << "no pseudo-terminal through a runner";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<DialogueTurn> turns;
    // The terminal echoes typed keys, so answers are part of the screen. An echoed line ends with
    // a bare LF because the session turns output processing off, while the program's own lines end
    // with CR LF.
    std::string screen;
    bool averagesFile;  // whether R.TAV holds the averages afterwards
  };
  // Unlike in redirected runs, later prompts start without a blank, since the echoed newline has
  // already ended the line before them.
  const Case cases[] = {
      {"three typed names",
       {},
       {{"Enter name of input file (______.DT1) : ", "R.DT1\n"},
        {"Enter name of input file (______.DT2) : ", "R.DT2\n"},
        {"Enter name of output file (______.TAV) : ", "R.TAV\n"}},
       "Enter name of input file (______.DT1) : R.DT1\n"
       "Enter name of input file (______.DT2) : R.DT2\n"
       "Enter name of output file (______.TAV) : R.TAV\n"
       "Stop - Program terminated.\r\n",
       true},
      {"blank name prompt once the words run out",
       {"R.DT1"},
       {{"(______.DT1) : ", "\n"},
        {"(______.DT2) : ", "\n"},
        {"UNIT 12? ", "R.DT2\n"},
        {"(______.TAV) : ", "R.TAV\n"}},
       "Enter name of input file (______.DT1) : \n"
       "Enter name of input file (______.DT2) : \n"
       "File name missing or blank - please enter file name\r\nUNIT 12? R.DT2\n"
       "Enter name of output file (______.TAV) : R.TAV\n"
       "Stop - Program terminated.\r\n",
       true},
      // The empty first record shows nothing (the typed line is already ended); the close
      // of the unit ends the last line.
      {"averages on the console",
       {"R.DT1", "R.DT2"},
       {{"(______.DT1) : ", "\n"}, {"(______.DT2) : ", "\n"}, {"(______.TAV) : ", "con\n"}},
       "Enter name of input file (______.DT1) : \n"
       "Enter name of input file (______.DT2) : \n"
       "Enter name of output file (______.TAV) : con\n\r\n" +
           PaddedTitle().substr(1) + "\r\n" + "   2 Y points   Freq 2.500 Hz" + "\r\n" +
           std::string(HEADER).substr(1, 80) + "\r\n" +
           "  1.5000E+00  1.2345E+04 -2.5000E+02  4.0000E+00  9.0000E+00 -6.0000E+00\r\n"
           "  1.2500E+01  2.0000E+04  1.0000E+02  1.6000E+01  1.0000E+00  2.0000E+00\r\n"
           "Stop - Program terminated.\r\n",
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TemporaryDirectory directory;
    WriteTwoPointRun(directory);
    // Declared after the directory and so destroyed before it: when an assertion leaves the loop
    // early, the program is killed before its directory object goes.
    TerminalSession session(directory, test.words);
    for (const DialogueTurn& turn : test.turns) {
      ASSERT_TRUE(session.WaitFor(turn.awaited)) << session.Screen();
      session.Type(turn.typed);
    }
    // Finish comes before the screen comparison because it collects the last output, including the
    // stop line.
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(session.Screen(), test.screen);
    if (test.averagesFile) {
      EXPECT_EQ(directory.Read("R.TAV"), ExpectedAverages());
    }
  }
}

TEST(NormalRun, AveragesFileNamedAfterADevice) {
  TemporaryDirectory directory;
  WriteTwoPointRun(directory);
  RunResult console = RunRedirected(directory, "R.DT1\nR.DT2\nCON.TAV\n");
  EXPECT_EQ(console.status, 0);
  // On the console the first character of each record is carriage control, and the
  // record break of the title continues the open prompt line with a blank.
  EXPECT_EQ(console.standardOutput,
            std::string(REDIRECTED_PROMPTS) + " " + "\r\n" + PaddedTitle().substr(1) + "\r\n" +
                "   2 Y points   Freq 2.500 Hz" + "\r\n" + std::string(HEADER).substr(1, 80) +
                "\r\n" +
                "  1.5000E+00  1.2345E+04 -2.5000E+02  4.0000E+00  9.0000E+00 -6.0000E+00\r\n"
                "  1.2500E+01  2.0000E+04  1.0000E+02  1.6000E+01  1.0000E+00  2.0000E+00\r\n" +
                STOP_LINE + "\r\n");
  // The device name counts even with an extension, so neither spelling may turn up as a file.
  EXPECT_FALSE(directory.Exists("CON.TAV"));
  EXPECT_FALSE(directory.Exists("CON"));

  RunResult discarded = RunRedirected(directory, "R.DT1\nR.DT2\nnul\n");
  EXPECT_EQ(discarded.status, 0);
  EXPECT_EQ(discarded.standardOutput, RedirectedCompletion());
  // Both runs used this directory, so the exact list shows that neither the console run nor the
  // discarded one left a file behind.
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"R.DT1", "R.DT2"}));
}

}  // namespace
}  // namespace e2e
