// The buffer beneath units: refill sizes, trailing Ctrl-Z/NUL runs, synthetic line ends,
// the console checks, output pieces and write failures, through the fake platform.
#include <gtest/gtest.h>

#include <vector>

#include "recordio/run_end.h"
#include "recordio/unit_table.h"
#include "tests/support/fake_run.h"

namespace recordio {
namespace {

using fake::Operation;
using fake::RunUntilExit;
using fake::System;

constexpr FormatItem LINE[] = {CharacterField(ITEM_WIDTH), EndOfFormat(0)};

class UnitBufferTest : public fake::FakeRun {
 protected:
  void OpenText(const std::string& name, Status status = Status::OLD) {
    OpenUnit(12, name, {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, status});
  }
  // A fresh fake system with the text file T, connected to unit 12.
  void OpenFreshText(const std::string& bytes) {
    fake::InstallFakePlatform();
    StartConsole(false);
    AddFile("T", bytes);
    OpenText("T");
  }
  // The next line, read into a field of `width` characters, without trailing blanks.
  std::string ReadLine(UnitNumber unit = 12, std::size_t width = 40) {
    std::vector<char> line(width);
    const InputVariable variable[] = {CharacterVariables(line.data(), 1, line.size())};
    ReadFormatted(unit, LINE, variable);
    std::string text(line.data(), line.size());
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Every line of the file until the end of file ends the run.
  std::vector<std::string> ReadAllLines(std::string* report = nullptr, std::size_t width = 40) {
    std::vector<std::string> lines;
    int status = RunUntilExit([&] {
      for (;;) lines.push_back(ReadLine(12, width));
    });
    EXPECT_EQ(status, 1);
    if (report != nullptr) *report = System().standardError;
    return lines;
  }
};

TEST_F(UnitBufferTest, TextFileIsReadInPiecesOfTheBufferSize) {
  StartConsole(false);
  std::string text;
  for (int line = 0; line < 100; ++line) text += "line " + std::to_string(line) + "\r\n";
  AddFile("T", text);
  OpenText("T");
  std::vector<std::string> lines = ReadAllLines();
  ASSERT_EQ(lines.size(), 100U);
  EXPECT_EQ(lines[99], "line 99");
  std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "T");
  ASSERT_GE(reads.size(), 2U);
  for (const fake::Call& read : reads) EXPECT_EQ(read.count, UNIT_BUFFER_SIZE);
}

TEST_F(UnitBufferTest, TrailingControlZAndNulBytesAreNotData) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    bool stepsBack;
  };
  const Case cases[] = {
      {"Ctrl-Z", "one\r\ntwo\r\n\x1a", {"one", "two"}, true},
      {"NULs", std::string("one\r\ntwo\r\n\0\0\0", 13), {"one", "two"}, true},
      {"mixed without final line end", std::string("one\r\ntwo\x1a\0", 10), {"one", "two"}, true},
      {"Ctrl-Z inside a line",
       "o\x1an\x1a"
       "e\r\ntwo",
       {"o\x1an\x1a"
        "e",
        "two"},
       false},
      {"only a run", "\x1a\x1a", {}, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OpenFreshText(test.bytes);
    std::string report;
    EXPECT_EQ(ReadAllLines(&report), test.lines);
    EXPECT_EQ(report, "\r\nrun-time error F6501: READ(T)\r\n- end of file encountered\r\n");
    EXPECT_EQ(fake::CallsOf(Operation::MOVE_BACK, "T").empty(), !test.stepsBack);
  }
}

TEST_F(UnitBufferTest, RunOfControlZOrNulFollowedByDataAfterABufferBoundary) {
  // The run at the end of the first read is stepped back over; the next read starts at
  // it and delivers it as data, since text follows within that read. Inside a line, no
  // line end may be added where the first read stopped.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::size_t steppedBack;
  };
  const std::string a1020(1020, 'a');
  const std::string nuls(4, '\0');
  const Case cases[] = {
      {"Ctrl-Z after a line end", a1020 + "\r\n\x1a\x1a" + "tail\r\n", {a1020, "\x1a\x1atail"}, 2},
      {"Ctrl-Z inside a line",
       a1020 + "\x1a\x1a\x1a\x1a" + "tail\r\n",
       {a1020 + "\x1a\x1a\x1a\x1a" + "tail"},
       4},
      {"NULs inside a line", a1020 + nuls + "tail\r\n", {a1020 + nuls + "tail"}, 4},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OpenFreshText(test.bytes);
    EXPECT_EQ(ReadAllLines(nullptr, 1100), test.lines);
    std::vector<fake::Call> back = fake::CallsOf(Operation::MOVE_BACK, "T");
    ASSERT_EQ(back.size(), 1U);
    EXPECT_EQ(back[0].count, test.steppedBack);
  }
}

TEST_F(UnitBufferTest, FinalLineWithoutLineEndIsARecordForAnyLength) {
  for (std::size_t length : {std::size_t{5}, std::size_t{1023}, std::size_t{1024},
                             std::size_t{2048}, std::size_t{2050}}) {
    SCOPED_TRACE(length);
    fake::InstallFakePlatform();
    StartConsole(false);
    // Lines of 9 characters and CR LF, then a final partial line, `length` bytes in all.
    std::string text;
    while (text.size() + 11 <= length) text += "123456789\r\n";
    std::string last = std::string(length - text.size(), 'z');
    text += last;
    AddFile("T", text);
    OpenText("T");
    std::vector<std::string> lines = ReadAllLines();
    ASSERT_FALSE(lines.empty());
    if (!last.empty()) {
      EXPECT_EQ(lines.back(), last.substr(0, 40));
    }
  }
}

TEST_F(UnitBufferTest, FullConsoleLineWithoutLineEndOnATerminalIs6407) {
  StartConsole(true, std::string(140, 'n') + "\n");
  EXPECT_EQ(RunUntilExit([this] { ReadLine(DEFAULT_UNIT); }), 1);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error F6407: READ(CON)\r\n- terminal buffer overflow\r\n");

  fake::InstallFakePlatform();
  StartConsole(false, std::string(140, 'n') + "\nnext\n");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), std::string(40, 'n'));
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "next");
}

TEST_F(UnitBufferTest, ControlZLineEndsConsoleInputOnlyOnATerminal) {
  for (const char* typed : {"\x1a\n", "abc\x1a\n", "\x1a\r\n"}) {
    fake::InstallFakePlatform();
    StartConsole(true, typed);
    EXPECT_EQ(RunUntilExit([this] { ReadLine(DEFAULT_UNIT); }), 1);
    EXPECT_EQ(System().standardError,
              "\r\nrun-time error F6501: READ(CON)\r\n- end of file encountered\r\n");
  }
  // A Ctrl-Z that is not the last byte before a line end is data, also in a line that the
  // end of the input ends.
  fake::InstallFakePlatform();
  StartConsole(true, "\x1ax");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "\x1ax");
  // Redirected, one read holds several lines: the names before it are all read.
  fake::InstallFakePlatform();
  StartConsole(false, "A.DT1\nB.DT2\nC.TAV\n\x1a\r\n");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "A.DT1");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "B.DT2");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "C.TAV");
}

TEST_F(UnitBufferTest, ShortReadsOfAPipeDoNotSplitLines) {
  // A terminal delivers one line per read; no line end is added to such a short read.
  StartConsole(true, "first\nsecond\n");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "first");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "second");
}

TEST_F(UnitBufferTest, ALineThatReachesAPipeInPiecesIsOneRecord) {
  // Only a short read of a file is its end; a pipe's writer may simply not have written
  // the rest of the line yet.
  System().inputPieces = {6, 3, 6};
  StartConsole(false, "RUN1.DT1\nR.DT2\nR.TAV\n");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "RUN1.DT1");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "R.DT2");
  EXPECT_EQ(ReadLine(DEFAULT_UNIT), "R.TAV");
  EXPECT_EQ(fake::CallsOf(Operation::READ, "<stdin>").size(), 4U);
}

constexpr FormatItem RECORD[] = {CharacterField(ITEM_WIDTH), EndOfFormat(0)};

TEST_F(UnitBufferTest, TextOutputReachesTheSystemInPiecesOf1024AndTheRestAtTheClose) {
  struct Case {
    std::size_t length;  // of each record, without its CR LF
    int records;
  };
  // Records of 1021 characters leave one byte of room in the buffer when the next begins.
  for (const Case& test : {Case{98, 25}, Case{1021, 3}}) {
    SCOPED_TRACE(test.length);
    fake::InstallFakePlatform();
    StartConsole(false);
    OpenUnit(13, "OUT", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
    const std::string record(test.length, 'r');
    for (int count = 0; count < test.records; ++count) {
      const OutputValue value[] = {CharacterValues(record.data(), 1, record.size())};
      WriteFormatted(13, RECORD, value);
    }
    const std::size_t total = (test.length + 2) * static_cast<std::size_t>(test.records);
    std::vector<fake::Call> writes = fake::CallsOf(Operation::WRITE, "OUT");
    ASSERT_EQ(writes.size(), 2U);
    EXPECT_EQ(writes[0].count, 1024U);
    EXPECT_EQ(writes[1].count, 1024U);
    CloseUnit(13);
    writes = fake::CallsOf(Operation::WRITE, "OUT");
    ASSERT_EQ(writes.size(), 3U);
    EXPECT_EQ(writes[2].count, total - 2048U);
    EXPECT_EQ(FileBytes("OUT").size(), total);
  }
}

TEST_F(UnitBufferTest, WhatAReadLeavesInTheBufferIsNeverWrittenAtTheClose) {
  // A new file that another writer filled, read before anything is written to it: the
  // close of a unit opened for writing finds nothing to write.
  StartConsole(false);
  OpenUnit(13, "OUT", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
  System().files["OUT"].bytes = "abc\r\n";
  char line[4];
  const InputVariable variable[] = {CharacterVariables(line, 1, sizeof line)};
  ReadFormatted(13, RECORD, variable);
  EXPECT_EQ(std::string(line, sizeof line), "abc ");
  CloseUnit(13);
  EXPECT_TRUE(fake::CallsOf(Operation::WRITE, "OUT").empty());
  EXPECT_EQ(FileBytes("OUT"), "abc\r\n");
}

TEST_F(UnitBufferTest, WriteFailuresByReason) {
  struct Case {
    platform::Failure failure;
    std::size_t accepted;
    std::string report;
  };
  const Case cases[] = {
      {platform::Failure::NO_SPACE, 0, "F6422: WRITE(OUT)\r\n- no space left on device"},
      {platform::Failure::NO_SPACE, 100, "F6422: WRITE(OUT)\r\n- no space left on device"},
      {platform::Failure::READ_ONLY, 0,
       "F6421: WRITE(OUT)\r\n- file read-only or locked against writing"},
      {platform::Failure::ACCESS_DENIED, 0,
       "F6421: WRITE(OUT)\r\n- file read-only or locked against writing"},
      // A system that takes nothing without saying why has run out of space.
      {platform::Failure::NONE, 0, "F6422: WRITE(OUT)\r\n- no space left on device"},
  };
  for (const Case& test : cases) {
    fake::InstallFakePlatform();
    StartConsole(false);
    System().failures.push_back({Operation::WRITE, 2, test.failure, "OUT", test.accepted});
    OpenUnit(13, "OUT", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
    const std::string record(98, 'r');
    int status = RunUntilExit([&] {
      for (int count = 0; count < 25; ++count) {
        const OutputValue value[] = {CharacterValues(record.data(), 1, record.size())};
        WriteFormatted(13, RECORD, value);
      }
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(System().standardError, "\r\nrun-time error " + test.report + "\r\n");
    // The first piece stays; the failed one is lost; the close at the end adds nothing.
    EXPECT_EQ(FileBytes("OUT").size(), 1024U + test.accepted);
  }
}

TEST_F(UnitBufferTest, NoSpaceAtTheCloseIsReportedWithClose) {
  StartConsole(false);
  System().failures.push_back({Operation::WRITE, 1, platform::Failure::NO_SPACE, "OUT"});
  OpenUnit(13, "OUT", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
  const OutputValue value[] = {CharacterValues("row", 1, 3)};
  WriteFormatted(13, RECORD, value);
  EXPECT_EQ(RunUntilExit([] { CloseUnit(13); }), 1);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error F6422: CLOSE(OUT)\r\n- no space left on device\r\n");
  EXPECT_EQ(fake::CallsOf(Operation::WRITE, "OUT").size(), 1U);
}

TEST_F(UnitBufferTest, PendingOutputIsWrittenWhenAnErrorEndsTheRun) {
  StartConsole(false);
  OpenUnit(13, "OUT", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW});
  const OutputValue value[] = {CharacterValues("row", 1, 3)};
  WriteFormatted(13, RECORD, value);
  EXPECT_EQ(RunUntilExit([] { OpenUnit(12, "MISSING", {}); }), 1);
  EXPECT_EQ(FileBytes("OUT"), "row\r\n");
}

}  // namespace
}  // namespace recordio
