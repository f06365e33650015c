// The console unit in both modes, the normal stop, run-time error reports and the exit
// actions, through the fake platform.
#include <gtest/gtest.h>

#include <functional>

#include "recordio/run_end.h"
#include "recordio/unit_table.h"
#include "tests/support/fake_run.h"

namespace recordio {
namespace {

using fake::RunUntilExit;
using fake::System;

constexpr FormatItem PROMPT[] = {Literal(" Enter name : "), SuppressNewline(),
                                 EndOfFormat(NO_RESTART)};
constexpr FormatItem NAME[] = {CharacterField(ITEM_WIDTH), EndOfFormat(0)};
constexpr FormatItem LINE[] = {Literal(" a line"), EndOfFormat(NO_RESTART)};

class ConsoleTest : public fake::FakeRun {
 protected:
  std::string AskAndRead() {
    WriteFormatted(DEFAULT_UNIT, PROMPT, {});
    char name[10];
    const InputVariable variable[] = {CharacterVariables(name, 1, sizeof name)};
    ReadFormatted(DEFAULT_UNIT, NAME, variable);
    return std::string(name, sizeof name);
  }
};

TEST_F(ConsoleTest, OneSharedConnectionOnATerminalTwoWhenRedirected) {
  StartConsole(true);
  EXPECT_EQ(Units().consoleInput, Units().consoleOutput);
  EXPECT_EQ(FindConnection(DEFAULT_UNIT, Direction::WRITING)->handle, platform::STANDARD_OUTPUT);
  EXPECT_EQ(FindConnection(DEFAULT_UNIT, Direction::READING)->handle, platform::STANDARD_INPUT);
  fake::InstallFakePlatform();
  StartConsole(false);
  ASSERT_NE(Units().consoleInput, Units().consoleOutput);
  EXPECT_EQ(FindConnection(DEFAULT_UNIT, Direction::READING), Units().consoleInput);
  EXPECT_EQ(FindConnection(DEFAULT_UNIT, Direction::WRITING), Units().consoleOutput);
  // Units 5 and 6 are the console by direction of their own; 0 by the statement's.
  EXPECT_EQ(FindConnection(5, Direction::WRITING), Units().consoleInput);
  EXPECT_EQ(FindConnection(6, Direction::READING), Units().consoleOutput);
  EXPECT_EQ(FindConnection(0, Direction::READING), Units().consoleInput);
  for (const Connection* console : {Units().consoleInput, Units().consoleOutput}) {
    EXPECT_EQ(console->name, "CON");
    EXPECT_EQ(console->kind, ConnectionKind::TERMINAL);
    EXPECT_EQ(console->bufferSize, TERMINAL_BUFFER_SIZE);
  }
}

TEST_F(ConsoleTest, NoMemoryForTheConsoleEndsTheStartWith255) {
  // Each console connection takes two blocks, its record and its buffer; a terminal has one
  // connection, redirected streams two.
  for (const bool interactive : {true, false}) {
    for (int failing = 1; failing <= (interactive ? 2 : 4); ++failing) {
      SCOPED_TRACE(std::string(interactive ? "terminal" : "redirected") + ", allocation " +
                   std::to_string(failing));
      fake::InstallFakePlatform();
      System().failures.push_back(
          {fake::Operation::ALLOCATE, failing, platform::Failure::OTHER, ""});
      EXPECT_EQ(RunUntilExit([&] { StartConsole(interactive); }), 255);
      EXPECT_EQ(System().standardError,
                "\r\nrun-time error R6009\r\n- not enough space for environment\r\n");
      EXPECT_EQ(System().standardOutput, "");
    }
  }
}

TEST_F(ConsoleTest, InteractiveDialogueAndStop) {
  StartConsole(true, "RUN1.DT1\nrun2.dt2   extra\n");
  EXPECT_EQ(AskAndRead(), "RUN1.DT1  ");
  EXPECT_EQ(AskAndRead(), "run2.dt2  ");
  EXPECT_EQ(RunUntilExit([] { StopRun(); }), 0);
  // No line end before a prompt: the read closed the line.
  EXPECT_EQ(System().standardOutput, "Enter name : Enter name : Stop - Program terminated.\r\n");
  EXPECT_EQ(System().standardError, "");
}

TEST_F(ConsoleTest, RedirectedPromptsRunTogetherAndTheEndAddsLineEnds) {
  StartConsole(false, "RUN1.DT1\nrun2.dt2\n");
  EXPECT_EQ(AskAndRead(), "RUN1.DT1  ");
  EXPECT_EQ(AskAndRead(), "run2.dt2  ");
  EXPECT_EQ(RunUntilExit([] { StopRun(); }), 0);
  EXPECT_EQ(System().standardOutput,
            "Enter name :  Enter name : \r\nStop - Program terminated.\r\n\r\n");
}

TEST_F(ConsoleTest, CarriageControlByTheFirstCharacter) {
  struct Case {
    std::string_view record;
    bool writingBefore;
    std::string expected;
  };
  const Case cases[] = {
      {" text", false, "text"},     {" text", true, "\r\ntext"},
      {"0text", false, "\r\ntext"}, {"0text", true, "\r\n\r\ntext"},
      {"+text", true, "\rtext"},    {"1text", false, "\r\n\f\b \rtext"},
      {"xtext", true, "\r\ntext"},  {"", true, "\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.record));
    fake::InstallFakePlatform();
    StartConsole(false);
    Units().consoleOutput->writing = test.writingBefore;
    const FormatItem format[] = {Literal(test.record), EndOfFormat(NO_RESTART)};
    WriteFormatted(DEFAULT_UNIT, format, {});
    EXPECT_EQ(System().standardOutput, test.expected);
    EXPECT_TRUE(Units().consoleOutput->writing);
    EXPECT_FALSE(Units().consoleOutput->continueLine);
  }
}

TEST_F(ConsoleTest, LongTerminalRecordGoesOutInPiecesOf132) {
  StartConsole(false);
  const std::string record = " " + std::string(200, 'x');
  const FormatItem format[] = {Literal(record), EndOfFormat(NO_RESTART)};
  WriteFormatted(DEFAULT_UNIT, format, {});
  std::vector<fake::Call> writes = fake::CallsOf(fake::Operation::WRITE, "<stdout>");
  ASSERT_EQ(writes.size(), 2U);
  EXPECT_EQ(writes[0].count, 131U);  // the carriage control character is not shown
  EXPECT_EQ(writes[1].count, 201U - 132U);
  EXPECT_EQ(System().standardOutput, std::string(200, 'x'));
}

TEST_F(ConsoleTest, RunTimeErrorReportAndExitStatus) {
  StartConsole(false, "");
  WriteFormatted(DEFAULT_UNIT, PROMPT, {});
  int status = RunUntilExit([this] { AskAndRead(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
  // The console output still had its line open: the end of the run closes it.
  EXPECT_EQ(System().standardOutput, "Enter name :  Enter name : \r\n");
  EXPECT_TRUE(ReportingStarted());
}

TEST_F(ConsoleTest, TypedInputNotReadIsDiscardedWhenARunTimeErrorEndsATerminalRun) {
  const std::string tooLong = std::string(140, 'n') + "\nrm -rf x\n";
  struct Case {
    const char* name;
    bool terminal;
    std::string input;
    std::function<void()> body;
    int status;
    std::size_t discards;
    std::string left;
  };
  const auto readThenStop = [this] {
    AskAndRead();
    StopRun();
  };
  const auto readThenFailToOpen = [this] {
    AskAndRead();
    OpenUnit(12, "MISSING", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::OLD});
  };
  const Case cases[] = {
      {"a line too long for the console buffer", true, tooLong, [this] { AskAndRead(); }, 1, 1, ""},
      {"type-ahead after a failed open", true, "RUN1\nnext\n", readThenFailToOpen, 1, 1, ""},
      {"type-ahead of a run that stops normally", true, "RUN1\nnext\n", readThenStop, 0, 0,
       "next\n"},
      {"redirected input after a failed open", false, "RUN1\n", readThenFailToOpen, 1, 0, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    StartConsole(test.terminal, test.input);
    EXPECT_EQ(RunUntilExit(test.body), test.status);
    EXPECT_EQ(fake::CallsOf(fake::Operation::DISCARD_TYPED_INPUT).size(), test.discards);
    EXPECT_EQ(System().standardInput.substr(System().inputPosition), test.left);
    // The report is written before the input is discarded, on standard input itself.
    std::size_t lastReportWrite = 0;
    std::size_t discard = 0;
    for (std::size_t index = 0; index < System().calls.size(); ++index) {
      const fake::Call& call = System().calls[index];
      if (call.operation == fake::Operation::WRITE && call.handle == platform::STANDARD_ERROR) {
        lastReportWrite = index;
      }
      if (call.operation == fake::Operation::DISCARD_TYPED_INPUT) {
        discard = index;
        EXPECT_EQ(call.handle, platform::STANDARD_INPUT);
      }
    }
    if (test.discards > 0) {
      EXPECT_GT(discard, lastReportWrite);
    }
  }
}

TEST_F(ConsoleTest, ErrorDuringTheExitActionsIsNotReportedTwice) {
  StartConsole(false);
  WriteFormatted(DEFAULT_UNIT, LINE, {});
  // Standard output fails from now on: the stop's closing line end hits it.
  System().failures.push_back({fake::Operation::WRITE, 2, platform::Failure::NO_SPACE, "<stdout>"});
  System().failures.push_back({fake::Operation::WRITE, 3, platform::Failure::NO_SPACE, "<stdout>"});
  System().failures.push_back({fake::Operation::WRITE, 4, platform::Failure::NO_SPACE, "<stdout>"});
  EXPECT_EQ(RunUntilExit([] { StopRun(); }), 1);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n");
}

TEST_F(ConsoleTest, FailuresWhileTheUnitsCloseAfterAReportAreNotReported) {
  // The first report ends the run; the averages file's last piece and the console's line
  // end then fail to be written while the units close, and are lost without a word.
  StartConsole(false, "");
  OpenUnit(13, "OUT", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
  WriteFormatted(13, LINE, {});
  System().failures.push_back({fake::Operation::WRITE, 1, platform::Failure::NO_SPACE, "OUT"});
  System().failures.push_back({fake::Operation::WRITE, 2, platform::Failure::NO_SPACE, "<stdout>"});
  EXPECT_EQ(RunUntilExit([this] { AskAndRead(); }), 1);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
  // Both writes were tried, and both failed.
  ASSERT_EQ(fake::CallsOf(fake::Operation::WRITE, "OUT").size(), 1U);
  EXPECT_EQ(fake::CallsOf(fake::Operation::WRITE, "OUT")[0].result, 0U);
  ASSERT_EQ(fake::CallsOf(fake::Operation::WRITE, "<stdout>").size(), 2U);
  EXPECT_EQ(fake::CallsOf(fake::Operation::WRITE, "<stdout>")[1].result, 0U);
  EXPECT_EQ(System().files["OUT"].bytes, "");
}

TEST_F(ConsoleTest, ArithmeticFaultReportClosesUnitsAndEndsWith132) {
  StartConsole(false);
  WriteFormatted(DEFAULT_UNIT, LINE, {});
  EXPECT_EQ(RunUntilExit([] { ReportArithmeticFault(OVERFLOW_FAULT); }), 132);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n");
  EXPECT_EQ(System().standardOutput, "a line\r\n");
}

TEST_F(ConsoleTest, AFailingCloseAfterAnArithmeticFaultIsReportedAndStillClosesTheFile) {
  // The fault sets no reporting flag, so the averages file's last piece failing at the close
  // is reported and ends the run a second time: its file is closed all the same, and
  // nothing more is written, not even the console's closing line end. The report names the
  // statement that ran last, since closing every unit sets none of its own.
  StartConsole(false);
  WriteFormatted(DEFAULT_UNIT, LINE, {});
  OpenUnit(13, "OUT", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
  WriteFormatted(13, LINE, {});
  System().failures.push_back({fake::Operation::WRITE, 1, platform::Failure::NO_SPACE, "OUT"});
  EXPECT_EQ(RunUntilExit([] { ReportArithmeticFault(OVERFLOW_FAULT); }), 1);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n"
            "\r\nrun-time error F6422: WRITE(OUT)\r\n- no space left on device\r\n");
  EXPECT_EQ(System().standardOutput, "a line");
  EXPECT_TRUE(System().handles.empty());
  EXPECT_EQ(fake::CallsOf(fake::Operation::CLOSE, "OUT").size(), 1U);
  EXPECT_EQ(Units().slots[1].connection, nullptr);
}

TEST_F(ConsoleTest, ExitActionRunsOnceAndTheLastOneSetWins) {
  static std::string ran;
  ran.clear();
  SetExitAction([] { ran += "first "; });
  SetExitAction([] {
    ran += "second ";
    // Ending the run again from inside the action does not run it a second time.
    EndRun(9);
  });
  EXPECT_EQ(RunUntilExit([] { EndRun(7); }), 9);
  EXPECT_EQ(ran, "second ");
}

}  // namespace
}  // namespace recordio
