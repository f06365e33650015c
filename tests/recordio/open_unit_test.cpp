// Opening units through the fake platform: names, command-line words and the blank-name
// prompt, device names, the three-try open and its failures, and the unit table's slots.
#include <gtest/gtest.h>

#include <functional>

#include "recordio/run_end.h"
#include "recordio/unit_table.h"
#include "tests/support/fake_run.h"

namespace recordio {
namespace {

using fake::Operation;
using fake::RunUntilExit;
using fake::System;
using platform::Failure;
using platform::OpenMode;

// The third member is the record length. The text units leave it empty, and the record unit gives
// 2048.
const OpenSettings TEXT_OLD{Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::OLD};
const OpenSettings TEXT_NEW{Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::NEW};
const OpenSettings RECORDS{Access::DIRECT, Form::UNFORMATTED, 2048, Status::OLD};

const std::string BLANK_NAME_LINE = "File name missing or blank - please enter file name\r\n";

// No line end follows the question mark, so on redirected output repeated prompts stand directly
// one after the other. Unit -7 gives "UNIT -7? ".
std::string BlankNamePrompt(int unit) {
  return BLANK_NAME_LINE + "UNIT " + std::to_string(unit) + "? ";
}

// With an empty name the report reads "OPEN()", as it does when input ends before a name was
// given.
std::string OpenReport(const std::string& code, const std::string& name, const std::string& text) {
  return "\r\nrun-time error " + code + ": OPEN(" + name + ")\r\n- " + text + "\r\n";
}

// For open calls the fake keeps the requested mode in the count member, which for a read holds the
// byte count. The result lists the modes in the order they were tried, so it shows both the order
// and the number of tries.
std::vector<OpenMode> ModesTried(Operation operation, const std::string& name) {
  std::vector<OpenMode> modes;
  for (const fake::Call& call : fake::CallsOf(operation, name)) {
    modes.push_back(static_cast<OpenMode>(call.count));
  }
  return modes;
}

// The search starts at slot 1, which leaves 0 free to mean that the unit has no slot. A matching
// unit number is not enough: the slot must also hold a connection.
int SlotOf(UnitNumber unit) {
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    if (Units().slots[slot].unit == unit && Units().slots[slot].connection != nullptr) return slot;
  }
  return 0;
}

// Goes through all slots instead of stopping at the first match, so a unit left in two slots after
// a reopen would be counted twice.
int SlotsHolding(UnitNumber unit) {
  int count = 0;
  for (int slot = 1; slot < UNIT_SLOT_COUNT; ++slot) {
    if (Units().slots[slot].unit == unit && Units().slots[slot].connection != nullptr) ++count;
  }
  return count;
}

constexpr FormatItem NAME_PROMPT[] = {Literal(" Enter : "), SuppressNewline(),
                                      EndOfFormat(NO_RESTART)};
// The field takes its width from the variable: ten characters in these tests, padded with blanks
// when the line is shorter.
constexpr FormatItem NAME_FIELD[] = {CharacterField(ITEM_WIDTH), EndOfFormat(0)};
constexpr FormatItem ROW[] = {CharacterField(ITEM_WIDTH), EndOfFormat(0)};

// Adds the dialogue step, the row output and the planned open failures that the tests share. Tests
// that loop over cases install the fake platform again for each one, so that files, calls and
// planned failures of one case do not reach the next.
class OpenUnitTest : public fake::FakeRun {
 protected:
  // The program's own dialogue step: a prompt and a 10-character answer.
  std::string AskAndRead() {
    // The prompt suppresses its line end, so the console line is still open when the read begins.
    // Tests of the blank-name prompt depend on that state.
    WriteFormatted(DEFAULT_UNIT, NAME_PROMPT, {});
    char name[10];
    const InputVariable variable[] = {CharacterVariables(name, 1, sizeof name)};
    ReadFormatted(DEFAULT_UNIT, NAME_FIELD, variable);
    // The array has no terminating null, so the length is passed along. An empty answer comes back
    // as ten blanks, which OpenUnit takes for a blank name.
    return std::string(name, sizeof name);
  }
  void WriteRow(UnitNumber unit, const std::string& text) {
    const OutputValue value[] = {CharacterValues(text.data(), 1, text.size())};
    WriteFormatted(unit, ROW, value);
  }
  // Every try of the open on that name fails (or only tries `first` to `last`).
  void FailTries(Operation operation, const std::string& name, Failure failure, int first = 1,
                 int last = 3) {
    // Both ends are included: 1 to 2 refuses the first two tries and lets the third go through.
    for (int occurrence = first; occurrence <= last; ++occurrence) {
      System().failures.push_back({operation, occurrence, failure, name});
    }
  }
};

TEST_F(OpenUnitTest, NameIsTrimmedOfBlanksAndOtherwiseKept) {
  struct Case {
    std::string field;
    std::string name;
  };
  // Blanks go from both ends but stay inside the name, upper and lower case are kept, and no
  // extension is added. In the last case the field has 81 characters and its final X is dropped.
  const Case cases[] = {
      {"  RUN1.DT1", "RUN1.DT1"},
      {"RUN1.DT1  ", "RUN1.DT1"},
      {" A B.DT1  ", "A B.DT1"},
      {"run1.dt1", "run1.dt1"},
      {"RUN1", "RUN1"},
      // Only the first 80 characters of a longer field are the name.
      {std::string(80, 'n') + "X", std::string(80, 'n')},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.field);
    fake::InstallFakePlatform();
    AddFile(test.name, "x\r\n");
    OpenUnit(12, test.field, TEXT_OLD);
    ASSERT_NE(ConnectedUnit(12), nullptr);
    EXPECT_EQ(ConnectedUnit(12)->name, test.name);
    // A single try for reading is enough when the file exists and may be read.
    EXPECT_EQ(ModesTried(Operation::OPEN_EXISTING, test.name), std::vector{OpenMode::READ});

    // The report of a failed open shows the trimmed name too.
    fake::InstallFakePlatform();
    // Installing the fake again has dropped the added file, so the same open now finds nothing and
    // ends the run with exit code 1.
    EXPECT_EQ(RunUntilExit([&] { OpenUnit(12, test.field, TEXT_OLD); }), 1);
    EXPECT_EQ(System().standardError, OpenReport("F6416", test.name, "file not found"));
  }
}

TEST_F(OpenUnitTest, BlankNameIsAskedForUntilAnAnswerIsGiven) {
  struct Case {
    UnitNumber unit;
    bool interactive;
  };
  // The unit number changes nothing but the text of the prompt, and a negative one is printed with
  // its sign.
  for (const Case& test : {Case{12, false}, Case{13, false}, Case{12, true}, Case{-7, false}}) {
    SCOPED_TRACE(std::to_string(test.unit) + (test.interactive ? " on a terminal" : ""));
    fake::InstallFakePlatform();
    // The empty line and the line of blanks both count as no answer, so the third line gives the
    // name after trimming. The fourth line stays unread.
    StartConsole(test.interactive, "\n   \r\n  NAME  \r\nnot read\r\n");
    AddFile("NAME", "");
    OpenUnit(test.unit, "          ", TEXT_OLD);
    ASSERT_NE(ConnectedUnit(test.unit), nullptr);
    EXPECT_EQ(ConnectedUnit(test.unit)->name, "NAME");
    const std::string prompt = BlankNamePrompt(test.unit);
    // One prompt for each of the three lines read. They go to standard output, and standard error
    // stays empty because nothing has failed.
    EXPECT_EQ(System().standardOutput, prompt + prompt + prompt);
    EXPECT_EQ(System().standardError, "");
  }
}

TEST_F(OpenUnitTest, BlankNamePromptStartsANewLineOnlyWhileTheConsoleLineIsOpen) {
  // On a terminal the read of the typed answer has closed the line; redirected, the
  // console output connection never sees that read and its line is still open.
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "terminal" : "redirected");
    fake::InstallFakePlatform();
    StartConsole(interactive, "\nNAME\n");
    AddFile("NAME", "");
    // The first input line is empty, so the dialogue returns ten blanks. That makes OpenUnit ask
    // again and read NAME from the second line.
    const std::string typed = AskAndRead();
    OpenUnit(12, typed, TEXT_OLD);
    EXPECT_EQ(System().standardOutput,
              "Enter : " + std::string(interactive ? "" : "\r\n") + BlankNamePrompt(12));
    EXPECT_EQ(ConnectedUnit(12)->name, "NAME");
  }
}

TEST_F(OpenUnitTest, AnswerIsTheNextLineOfTheConsoleInputBuffer) {
  // The whole redirected input fits into one console read: the answer and the line after
  // it come out of that buffer, in order, without another system read.
  StartConsole(false, "\nFIRST\nSECOND\n");
  AddFile("FIRST", "");
  // The dialogue uses up the empty first line, the prompt in OpenUnit takes FIRST, and the next
  // dialogue gets SECOND padded with four blanks to ten characters.
  OpenUnit(12, AskAndRead(), TEXT_OLD);
  EXPECT_EQ(ConnectedUnit(12)->name, "FIRST");
  EXPECT_EQ(AskAndRead(), "SECOND    ");
  std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "<stdin>");
  ASSERT_EQ(reads.size(), 1U);
  // The read asks for the full terminal buffer, not for the length of one line. A prompt that read
  // the system input on its own would miss the lines already waiting in the buffer.
  EXPECT_EQ(reads[0].count, TERMINAL_BUFFER_SIZE);
}

TEST_F(OpenUnitTest, AnswerLosesItsLineEndAndIsTakenWholeWithoutOne) {
  struct Case {
    std::string input;
    std::string name;
  };
  // A line without a line end is complete when the input ends, even if it is a single character.
  // "\r\nNEXT" gives an empty answer first and then NEXT. An answer of 100 characters is cut to
  // 79, one less than the 80 kept of a name passed to OpenUnit.
  const Case cases[] = {
      {"NAME\r\n", "NAME"},
      {"NAME\n", "NAME"},
      {"NAME", "NAME"},
      {"X", "X"},
      {"  A B \r\n", "A B"},
      {"\r\nNEXT", "NEXT"},
      {std::string(100, 'n') + "\n", std::string(79, 'n')},
  };
  for (const Case& test : cases) {
    // A pipe and a regular file have to give the same answer, so each input is run through both.
    for (bool regular : {false, true}) {
      SCOPED_TRACE(test.input + (regular ? " from a file" : " from a pipe"));
      fake::InstallFakePlatform();
      System().inputIsRegular = regular;
      StartConsole(false, test.input);
      AddFile(test.name, "");
      OpenUnit(12, "", TEXT_OLD);
      ASSERT_NE(ConnectedUnit(12), nullptr);
      EXPECT_EQ(ConnectedUnit(12)->name, test.name);
    }
  }
}

TEST_F(OpenUnitTest, EndOfInputAtTheBlankNamePromptIs6501) {
  struct Case {
    std::string input;
    bool interactive;
    int prompts;
  };
  // Each blank answer brings one more prompt before the end is met: none gives one prompt, one
  // empty line gives two, and two blank lines give three. On a terminal the character 0x1A,
  // Ctrl-Z, stands for the end of input, so the first prompt is also the last.
  const Case cases[] = {
      {"", false, 1},
      {"\n", false, 2},
      {"  \r\n\n", false, 3},
      {"\x1a\r\n", true, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.input);
    fake::InstallFakePlatform();
    StartConsole(test.interactive, test.input);
    EXPECT_EQ(RunUntilExit([] { OpenUnit(12, "", TEXT_OLD); }), 1);
    // No name was ever found, so the parentheses in the report stay empty.
    EXPECT_EQ(System().standardError, OpenReport("F6501", "", "end of file encountered"));
    std::string prompts;
    for (int count = 0; count < test.prompts; ++count) prompts += BlankNamePrompt(12);
    EXPECT_EQ(System().standardOutput, prompts);
    // The run ends at the prompt, before a file is tried.
    EXPECT_TRUE(fake::CallsOf(Operation::OPEN_EXISTING).empty());
  }
}

TEST_F(OpenUnitTest, CommandLineWordsNameBlankFilesInOrderOnceForTheWholeRun) {
  StartConsole(false, "ASKED\n");
  // W1 goes to the first blank name and W2 to the second, whichever units ask. ASKED can only come
  // from the console, so the name a unit ends up with shows where it was taken from.
  System().words = {"W1", "W2"};
  for (const char* name : {"W1", "W2", "TYPED", "ASKED"}) AddFile(name, "");
  OpenUnit(12, "   ", TEXT_OLD);
  EXPECT_EQ(ConnectedUnit(12)->name, "W1");
  // Closing the unit does not give its word back: the next blank name gets W2.
  CloseUnit(12);
  // A name that is not blank uses no word.
  OpenUnit(12, "TYPED", TEXT_OLD);
  EXPECT_EQ(ConnectedUnit(12)->name, "TYPED");
  CloseUnit(12);
  OpenUnit(13, "", TEXT_OLD);
  EXPECT_EQ(ConnectedUnit(13)->name, "W2");
  // The words are used up: the next blank name is asked for, and no word comes back.
  EXPECT_EQ(System().standardOutput, "");
  OpenUnit(12, "", TEXT_OLD);
  EXPECT_EQ(ConnectedUnit(12)->name, "ASKED");
  // The prompt has no line end in front of it, because nothing was written to the console before
  // and no line is open.
  EXPECT_EQ(System().standardOutput, BlankNamePrompt(12));
}

TEST_F(OpenUnitTest, BlankWordIsUsedUpAndTheNameAskedForWithoutANewLine) {
  // The prompt's line end before it belongs only to the case of no word left.
  StartConsole(false, "\nTYPED\n");
  // The blank word is spent on unit 12 although it names nothing. W2 is not tried in its place but
  // stays for the next blank name, that of unit 13.
  System().words = {"   ", "W2"};
  AddFile("TYPED", "");
  AddFile("W2", "");
  OpenUnit(12, AskAndRead(), TEXT_OLD);
  EXPECT_EQ(ConnectedUnit(12)->name, "TYPED");
  // The console is redirected and its line still open after "Enter : ", yet the prompt follows on
  // the same line. With no words at all the same state gives a line end first.
  EXPECT_EQ(System().standardOutput, "Enter : " + BlankNamePrompt(12));
  OpenUnit(13, "", TEXT_OLD);
  EXPECT_EQ(ConnectedUnit(13)->name, "W2");
}

TEST_F(OpenUnitTest, WordIsCutTo79CharactersBeforeItIsTrimmed) {
  struct Case {
    std::string word;
    std::string name;
  };
  // The second case shows the order of the steps. Two blanks and 100 letters cut to 79 characters
  // leave two blanks and 77 letters, and trimming then leaves 77. Trimming first would leave 79
  // letters.
  const Case cases[] = {
      {std::string(100, 'w'), std::string(79, 'w')},
      {"  " + std::string(100, 'w'), std::string(77, 'w')},
      {std::string(79, 'w'), std::string(79, 'w')},
  };
  for (const Case& test : cases) {
    fake::InstallFakePlatform();
    StartConsole(false);
    System().words = {test.word};
    // The file is left missing on purpose, so that the report shows the name that came out of the
    // word.
    EXPECT_EQ(RunUntilExit([] { OpenUnit(12, "", TEXT_OLD); }), 1);
    EXPECT_EQ(System().standardError, OpenReport("F6416", test.name, "file not found"));
  }
}

TEST_F(OpenUnitTest, DeviceNamesConnectToTheirHandlesWithoutAFile) {
  struct Case {
    std::string name;
    std::string stored;
    platform::Handle handle;
    std::string* target;
  };
  // Device names match in upper or lower case and with an extension, which is dropped from the
  // stored name while the typed case is kept. The targets point into the object that System()
  // returns, so installing the fake for each case has to reset that object in place for them to
  // stay valid.
  const Case cases[] = {
      {"con", "con", platform::STANDARD_OUTPUT, &System().standardOutput},
      {"CON.TAV", "CON", platform::STANDARD_OUTPUT, &System().standardOutput},
      {"User", "User", platform::STANDARD_OUTPUT, &System().standardOutput},
      {"err.x", "err", platform::STANDARD_ERROR, &System().standardError},
      {"prn", "prn", platform::PRINTER, &System().printer},
      {"LPT1.TAV", "LPT1", platform::PRINTER, &System().printer},
      {"COM1", "COM1", platform::AUXILIARY_DEVICE, &System().auxiliaryDevice},
      {"aux.tav", "aux", platform::AUXILIARY_DEVICE, &System().auxiliaryDevice},
      {"line", "line", platform::AUXILIARY_DEVICE, &System().auxiliaryDevice},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    StartConsole(false);
    // A file of the same name exists: status NEW does not fail, and it stays untouched.
    AddFile(test.name, "file");
    OpenUnit(13, test.name, TEXT_NEW);
    const Connection* device = ConnectedUnit(13);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, test.stored);
    EXPECT_EQ(device->kind, ConnectionKind::TERMINAL);
    EXPECT_EQ(device->handle, test.handle);
    EXPECT_EQ(device->bufferSize, TERMINAL_BUFFER_SIZE);
    // Standard error is a terminal connection too, but it does not count as the console: the flag
    // goes with the standard output handle.
    EXPECT_EQ(device->consoleDevice, test.handle == platform::STANDARD_OUTPUT);
    EXPECT_TRUE(fake::CallsOf(Operation::OPEN_EXISTING).empty());
    EXPECT_TRUE(fake::CallsOf(Operation::CREATE_NEW).empty());
    // The two standard handles are there from the start and need no system call. The printer and
    // the auxiliary device are each opened once.
    const bool opensDevice =
        test.handle == platform::PRINTER || test.handle == platform::AUXILIARY_DEVICE;
    EXPECT_EQ(fake::CallsOf(Operation::OPEN_DEVICE).size(), opensDevice ? 1U : 0U);

    WriteRow(13, " row1");
    WriteRow(13, " row2");
    // The leading blank of each row does not reach the device. The line end comes before the
    // second row and not after it, so the last line stays open.
    EXPECT_EQ(*test.target, "row1\r\nrow2");
    EXPECT_EQ(FileBytes(test.name), "file");
  }
}

TEST_F(OpenUnitTest, ConsoleDeviceUnitIsServedByTheConsoleConnection) {
  StartConsole(false, "typed line\n");
  OpenUnit(12, "CON.DT1", TEXT_OLD);
  // The unit has its own entry in the table, but reading and writing are led to the two shared
  // console connections. They hold the buffers and the state of the open line, which separate
  // connections for the unit would not share.
  EXPECT_EQ(FindConnection(12, Direction::READING), Units().consoleInput);
  EXPECT_EQ(FindConnection(12, Direction::WRITING), Units().consoleOutput);
  char line[10];
  const InputVariable variable[] = {CharacterVariables(line, 1, sizeof line)};
  ReadFormatted(12, NAME_FIELD, variable);
  EXPECT_EQ(std::string(line, sizeof line), "typed line");
  // A failure on it is reported with the console's name.
  System().failures.push_back({Operation::WRITE, 1, Failure::NO_SPACE, "<stdout>"});
  EXPECT_EQ(RunUntilExit([this] { WriteRow(12, " row"); }), 1);
  EXPECT_EQ(System().standardError,
            "\r\nrun-time error F6422: WRITE(CON)\r\n- no space left on device\r\n");
}

TEST_F(OpenUnitTest, NulIsOpenedThroughTheSystemLikeAnExistingFile) {
  StartConsole(false);
  // The fake treats the null device as a file under the platform's own name for it, so that name
  // must exist before the open.
  AddFile(platform::NullDeviceName(), "");
  // Status NEW would normally create the file. For this name it is passed over, and the device is
  // opened as something that exists.
  OpenUnit(13, "nul.tav", TEXT_NEW);
  const Connection* device = ConnectedUnit(13);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->name, "nul");
  EXPECT_EQ(device->kind, ConnectionKind::TERMINAL);
  // The system hands out an ordinary file handle here, unlike the fixed handles of the other
  // devices.
  EXPECT_GE(device->handle, platform::FIRST_FILE_HANDLE);
  EXPECT_FALSE(device->consoleDevice);
  // Unlike an existing file, the null device is tried for writing first: averages go there.
  EXPECT_EQ(ModesTried(Operation::OPEN_EXISTING, platform::NullDeviceName()),
            std::vector{OpenMode::READ_WRITE});
  EXPECT_TRUE(fake::CallsOf(Operation::CREATE_NEW).empty());
  EXPECT_EQ(System().files.count("nul.tav"), 0U);
}

TEST_F(OpenUnitTest, NamesThatOnlyLookLikeDevicesAreFiles) {
  // Each name misses a device name by a little: a letter too many or too few, a dot in the wrong
  // place, or a drive in front. Dropping one extension from "con.x.tav" leaves "con.x", which is
  // no device.
  for (const char* name : {"CONX", "C.ON", "A:CON", "NULL", "con.x.tav", "PR", "LPT1X.TAV"}) {
    SCOPED_TRACE(name);
    fake::InstallFakePlatform();
    StartConsole(false);
    OpenUnit(13, name, TEXT_NEW);
    const Connection* file = ConnectedUnit(13);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, name);
    EXPECT_EQ(file->kind, ConnectionKind::SEQUENTIAL_FORMATTED);
    EXPECT_EQ(file->bufferSize, UNIT_BUFFER_SIZE);
    // The first try for a new file asks for reading and writing, and here it succeeds, so no other
    // mode follows.
    EXPECT_EQ(ModesTried(Operation::CREATE_NEW, name), std::vector{OpenMode::READ_WRITE});
    EXPECT_EQ(System().files.count(name), 1U);
  }
}

TEST_F(OpenUnitTest, DeviceNameForARecordUnitIs6202) {
  struct Case {
    const char* name;
    const char* reported;
  };
  // The report gives the device name without its extension but in the case it was typed, so
  // "Lpt1.dt2" is reported as "Lpt1".
  for (const Case& test : {Case{"con", "con"}, Case{"CON.DT2", "CON"}, Case{"nul", "nul"},
                           Case{"Lpt1.dt2", "Lpt1"}, Case{"err", "err"}}) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    StartConsole(false);
    EXPECT_EQ(RunUntilExit([&] { OpenUnit(12, test.name, RECORDS); }), 1);
    EXPECT_EQ(System().standardError,
              OpenReport("F6202", test.reported, "terminal I/O not consistent with OPEN options"));
    // The settings are refused before a file or device is opened, so nothing has to be closed
    // again.
    EXPECT_TRUE(fake::CallsOf(Operation::OPEN_EXISTING).empty());
    EXPECT_TRUE(fake::CallsOf(Operation::OPEN_DEVICE).empty());
  }
}

TEST_F(OpenUnitTest, StatusNewOnAnExistingFileIs6415AndTheFileStaysAsItWas) {
  StartConsole(false);
  AddFile("OLD.TAV", "keep these bytes\r\n");
  EXPECT_EQ(RunUntilExit([] { OpenUnit(13, "OLD.TAV", TEXT_NEW); }), 1);
  EXPECT_EQ(System().standardError, OpenReport("F6415", "OLD.TAV", "file already exists"));
  EXPECT_EQ(FileBytes("OLD.TAV"), "keep these bytes\r\n");
  // Never opened in a way that could touch it.
  EXPECT_EQ(ModesTried(Operation::CREATE_NEW, "OLD.TAV"),
            (std::vector{OpenMode::READ_WRITE, OpenMode::READ, OpenMode::WRITE}));
  EXPECT_TRUE(fake::CallsOf(Operation::OPEN_EXISTING).empty());
  EXPECT_TRUE(fake::CallsOf(Operation::WRITE, "OLD.TAV").empty());
}

TEST_F(OpenUnitTest, StatusOldOnAMissingFileIs6416AndCreatesNothing) {
  StartConsole(false);
  EXPECT_EQ(RunUntilExit([] { OpenUnit(12, "X.DT1", TEXT_OLD); }), 1);
  EXPECT_EQ(System().standardError, OpenReport("F6416", "X.DT1", "file not found"));
  // An existing file is tried for reading first, a new one for reading and writing first. Writing
  // alone comes last for both.
  EXPECT_EQ(ModesTried(Operation::OPEN_EXISTING, "X.DT1"),
            (std::vector{OpenMode::READ, OpenMode::READ_WRITE, OpenMode::WRITE}));
  EXPECT_TRUE(fake::CallsOf(Operation::CREATE_NEW).empty());
  EXPECT_TRUE(System().files.empty());
}

TEST_F(OpenUnitTest, OpenFallsBackToReadOnlyThenToWriteOnly) {
  struct Case {
    const char* name;
    Status status;
    bool readOnlyFile;
    // The number of tries refused before one goes through. The modes expected in the next member
    // are therefore one more than this.
    int refusedTries;
    std::vector<OpenMode> tried;  // the last one succeeds
  };
  const Case cases[] = {
      // An existing file is tried for reading first; it is never opened for writing
      // while reading alone is allowed.
      {"plain file", Status::OLD, false, 0, {OpenMode::READ}},
      {"read-only file", Status::OLD, true, 0, {OpenMode::READ}},
      {"reading alone refused", Status::OLD, false, 1, {OpenMode::READ, OpenMode::READ_WRITE}},
      {"only writing allowed",
       Status::OLD,
       false,
       2,
       {OpenMode::READ, OpenMode::READ_WRITE, OpenMode::WRITE}},
      {"created read-only", Status::NEW, false, 1, {OpenMode::READ_WRITE, OpenMode::READ}},
      {"created write-only",
       Status::NEW,
       false,
       2,
       {OpenMode::READ_WRITE, OpenMode::READ, OpenMode::WRITE}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    StartConsole(false);
    const Operation operation =
        test.status == Status::OLD ? Operation::OPEN_EXISTING : Operation::CREATE_NEW;
    // The file is set up for status OLD alone. With status NEW its presence would make the
    // creation fail for a reason the case is not about.
    if (test.status == Status::OLD) {
      AddFile("F", "data");
      System().files["F"].readOnly = test.readOnlyFile;
    }
    if (test.refusedTries > 0)
      FailTries(operation, "F", Failure::ACCESS_DENIED, 1, test.refusedTries);
    OpenUnit(12, "F", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, test.status});
    ASSERT_NE(ConnectedUnit(12), nullptr);
    EXPECT_EQ(ModesTried(operation, "F"), test.tried);
    // The open handle carries the mode of the try that succeeded.
    EXPECT_EQ(System().handles.at(ConnectedUnit(12)->handle).mode, test.tried.back());
    // The starting direction follows the status and not the mode granted: a new file is set to
    // writing even where the handle was opened for reading alone.
    EXPECT_EQ(ConnectedUnit(12)->writing, test.status == Status::NEW);
    // Refused tries leave no handle behind, so the one that succeeded is the only one.
    EXPECT_EQ(System().handles.size(), 1U);
  }
}

TEST_F(OpenUnitTest, FailureOfTheLastTryDecidesTheError) {
  struct Case {
    Failure failure;
    std::string code;
    std::string text;
  };
  // The last three failures have no code of their own here and share F6414 with a refused access.
  const Case cases[] = {
      {Failure::NO_SUCH_FILE, "F6416", "file not found"},
      {Failure::ACCESS_DENIED, "F6414", "access not allowed"},
      {Failure::FILE_EXISTS, "F6415", "file already exists"},
      {Failure::NO_FREE_HANDLE, "F6417", "too many open files"},
      {Failure::INVALID_REQUEST, "F6412", "SHARE not installed"},
      {Failure::OTHER, "F6414", "access not allowed"},
      {Failure::NO_SPACE, "F6414", "access not allowed"},
      {Failure::READ_ONLY, "F6414", "access not allowed"},
  };
  for (Status status : {Status::OLD, Status::NEW}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(test.code + (status == Status::OLD ? " OLD" : " NEW"));
      fake::InstallFakePlatform();
      StartConsole(false);
      const Operation operation =
          status == Status::OLD ? Operation::OPEN_EXISTING : Operation::CREATE_NEW;
      // The first two tries fail for another reason; only the third one counts.
      const Failure earlier = test.failure == Failure::NO_FREE_HANDLE ? Failure::INVALID_REQUEST
                                                                      : Failure::NO_FREE_HANDLE;
      // The earlier failure is picked to have a different code from the one under test. If the
      // first or second try decided the error, the report would show F6417 or F6412 instead of the
      // expected code.
      FailTries(operation, "F", earlier, 1, 2);
      FailTries(operation, "F", test.failure, 3, 3);
      // Counted after the console has started, so the memory its connections hold does not look
      // like something the failed open left behind.
      const long allocated = System().outstandingAllocations;
      EXPECT_EQ(RunUntilExit([&] {
                  OpenUnit(12, "F", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, status});
                }),
                1);
      EXPECT_EQ(System().standardError, OpenReport(test.code, "F", test.text));
      EXPECT_EQ(fake::CallsOf(operation, "F").size(), 3U);
      EXPECT_EQ(System().outstandingAllocations, allocated);
    }
  }
}

TEST_F(OpenUnitTest, RefusedOpenLeavesNoConnectionSlotHandleOrMemoryBehind) {
  // No console here, so the end of the run closes nothing: what the failed open left
  // behind is still to be seen afterwards.
  struct Case {
    const char* name;
    std::string field;
    OpenSettings settings;
    // Runs after unit 12 has been opened and the allocations counted, so a planned failure strikes
    // the open of unit 13 and not the preparation.
    std::function<void()> arrange;
    std::string report;
  };
  const Case cases[] = {
      {"missing file", "GONE", TEXT_OLD, [] {}, OpenReport("F6416", "GONE", "file not found")},
      {"existing file", "HELD2", TEXT_NEW, [] { System().files["HELD2"]; },
       OpenReport("F6415", "HELD2", "file already exists")},
      {"no free handle", "F", TEXT_NEW,
       [] {
         for (int occurrence = 1; occurrence <= 3; ++occurrence) {
           System().failures.push_back(
               {Operation::CREATE_NEW, occurrence, Failure::NO_FREE_HANDLE, "F"});
         }
       },
       OpenReport("F6417", "F", "too many open files")},
      {"record allocation", "F", TEXT_NEW,
       [] {
         // Allocations are counted from the start of the run, including those made for unit 12. If
         // two were made so far, the next one is the third, and that is the one to fail.
         System().failures.push_back(
             {Operation::ALLOCATE, static_cast<int>(fake::CallsOf(Operation::ALLOCATE).size()) + 1,
              Failure::OTHER, ""});
       },
       OpenReport("F6700", "F", "heap space limit exceeded")},
      {"buffer allocation", "F", TEXT_NEW,
       [] {
         // One further on: the connection record is still allocated, and the buffer after it
         // fails. The record then has to be given back.
         System().failures.push_back(
             {Operation::ALLOCATE, static_cast<int>(fake::CallsOf(Operation::ALLOCATE).size()) + 2,
              Failure::OTHER, ""});
       },
       OpenReport("F6700", "F", "heap space limit exceeded")},
      {"device buffer allocation", "prn", TEXT_NEW,
       [] {
         // The same second allocation, but for a device, which gets a terminal buffer and creates
         // no file.
         System().failures.push_back(
             {Operation::ALLOCATE, static_cast<int>(fake::CallsOf(Operation::ALLOCATE).size()) + 2,
              Failure::OTHER, ""});
       },
       OpenReport("F6700", "prn", "heap space limit exceeded")},
      {"missing printer", "prn", TEXT_NEW, [] { System().devicesMissing = true; },
       OpenReport("F6416", "prn", "file not found")},
      {"device for records", "con", RECORDS, [] {},
       OpenReport("F6202", "con", "terminal I/O not consistent with OPEN options")},
      {"record length",
       "F",
       {Access::DIRECT, Form::UNFORMATTED, 0, Status::NEW},
       [] {},
       OpenReport("F6315", "F", "illegal RECL value")},
      {"held by unit 12", "HELD", TEXT_OLD, [] {},
       OpenReport("F6413", "HELD", "file already connected to a different unit")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    AddFile("HELD", "");
    // Unit 12 takes slot 1 and one handle and has to keep both. It also holds the file that the
    // last case tries to open on unit 13.
    OpenUnit(12, "HELD", TEXT_OLD);
    const long allocated = System().outstandingAllocations;
    test.arrange();
    EXPECT_EQ(RunUntilExit([&] { OpenUnit(13, test.field, test.settings); }), 1);
    EXPECT_EQ(System().standardError, test.report);
    EXPECT_EQ(SlotOf(12), 1);
    EXPECT_EQ(SlotOf(13), 0);
    // Slot 2 is the one unit 13 would have taken, so it must be free again.
    EXPECT_EQ(FirstFreeSlot(), 2);
    EXPECT_EQ(System().outstandingAllocations, allocated);
    EXPECT_EQ(System().handles.size(), 1U);
    // The cases that were to create F must not leave the file there either.
    EXPECT_EQ(System().files.count("F"), 0U);
  }
}

TEST_F(OpenUnitTest, RecordLengthMustLieBetween1And65530) {
  // Lengths just outside the range and far outside it, including negative ones, all fail before
  // the file is opened.
  for (std::int32_t length : {0, -1, -2048, 65531, 70000}) {
    SCOPED_TRACE(length);
    fake::InstallFakePlatform();
    StartConsole(false);
    AddFile("S", "");
    EXPECT_EQ(RunUntilExit([&] {
                OpenUnit(12, "S", {Access::DIRECT, Form::UNFORMATTED, length, Status::OLD});
              }),
              1);
    EXPECT_EQ(System().standardError, OpenReport("F6315", "S", "illegal RECL value"));
    EXPECT_TRUE(fake::CallsOf(Operation::OPEN_EXISTING).empty());
  }
  // Both limits are themselves allowed: 1 and 65530 pass, while 0 and 65531 are refused above.
  for (std::int32_t length : {1, 2048, 65530}) {
    SCOPED_TRACE(length);
    fake::InstallFakePlatform();
    StartConsole(false);
    AddFile("S", "");
    OpenUnit(12, "S", {Access::DIRECT, Form::UNFORMATTED, length, Status::OLD});
    EXPECT_EQ(ConnectedUnit(12)->kind, ConnectionKind::DIRECT_UNFORMATTED);
    EXPECT_EQ(ConnectedUnit(12)->recordLength, length);
  }
}

TEST_F(OpenUnitTest, TwentyUnitsFillTheTableAndTheTwentyFirstIs6418) {
  // No console: the slots are still to be seen after the run has ended.
  for (UnitNumber unit = 21; unit <= 41; ++unit) AddFile("F" + std::to_string(unit), "");
  for (UnitNumber unit = 21; unit <= 40; ++unit)
    OpenUnit(unit, "F" + std::to_string(unit), TEXT_OLD);
  // Units opened in order get slots in order: unit 21 is in slot 1 and unit 40 in slot 20.
  for (UnitNumber unit = 21; unit <= 40; ++unit) EXPECT_EQ(SlotOf(unit), unit - 20);
  const long allocated = System().outstandingAllocations;
  EXPECT_EQ(RunUntilExit([] { OpenUnit(41, "F41", TEXT_OLD); }), 1);
  EXPECT_EQ(System().standardError, OpenReport("F6418", "F41", "too many units connected"));
  // F41 exists, but the full table is noticed before the system is asked to open it, so no handle
  // has to be closed.
  EXPECT_TRUE(fake::CallsOf(Operation::OPEN_EXISTING, "F41").empty());
  EXPECT_EQ(System().outstandingAllocations, allocated);
  EXPECT_EQ(SlotOf(41), 0);
}

TEST_F(OpenUnitTest, NewConnectionTakesTheFirstFreeSlot) {
  StartConsole(false);
  for (UnitNumber unit = 21; unit <= 40; ++unit) {
    AddFile("F" + std::to_string(unit), "");
    OpenUnit(unit, "F" + std::to_string(unit), TEXT_OLD);
  }
  // Unit 33 sits in slot 13 and unit 27 in slot 7. The higher slot is freed first, so taking the
  // slot that has been free longest would give 13 instead of the expected 7.
  CloseUnit(33);
  CloseUnit(27);
  AddFile("LATE", "");
  OpenUnit(50, "LATE", TEXT_OLD);
  EXPECT_EQ(SlotOf(50), 7);
  // With slot 7 taken again, slot 13 is the one gap left.
  EXPECT_EQ(FirstFreeSlot(), 13);
}

TEST_F(OpenUnitTest, ClosingUnit12AndOpeningAgainReusesSlot1) {
  StartConsole(false);
  AddFile("A.DT1", "");
  AddFile("A.DT2", "");
  OpenUnit(12, "A.DT1", TEXT_OLD);
  EXPECT_EQ(SlotOf(12), 1);
  // The handle is noted now because the connection that holds it is gone after the close.
  const platform::Handle first = ConnectedUnit(12)->handle;
  CloseUnit(12);
  EXPECT_EQ(SlotOf(12), 0);
  EXPECT_EQ(System().handles.count(first), 0U);
  // Nothing of the closed text connection stands in the way: the same unit may come back for
  // records of fixed length.
  OpenUnit(12, "A.DT2", RECORDS);
  EXPECT_EQ(SlotOf(12), 1);
  CloseUnit(12);
  OpenUnit(13, "A.TAV", TEXT_NEW);
  // Slots do not belong to unit numbers, so another unit also gets slot 1 once it is free.
  EXPECT_EQ(SlotOf(13), 1);
  EXPECT_EQ(FirstFreeSlot(), 2);
}

TEST_F(OpenUnitTest, ReopeningAConnectedUnitClosesTheOldConnectionFirst) {
  StartConsole(false);
  OpenUnit(13, "OUT", TEXT_NEW);
  const platform::Handle old = ConnectedUnit(13)->handle;
  WriteRow(13, "row");
  // The row is still in the connection's buffer. Dropping the old connection without writing it
  // out would lose the row.
  EXPECT_EQ(FileBytes("OUT"), "");
  // The first connection is included in this count. The reopen frees it and allocates one of the
  // same kind, so the count has to come out the same.
  const long allocated = System().outstandingAllocations;
  OpenUnit(13, "NEXT", TEXT_NEW);
  // The old connection's pending output was written and its handle closed before the
  // new file was created.
  EXPECT_EQ(FileBytes("OUT"), "row\r\n");
  // Both positions start past the last call, which stands for not found. A missing close then
  // fails the comparison of the two, and a missing creation fails the check against the number of
  // calls.
  std::size_t closeAt = System().calls.size();
  std::size_t createAt = System().calls.size();
  for (std::size_t index = 0; index < System().calls.size(); ++index) {
    const fake::Call& call = System().calls[index];
    if (call.operation == Operation::CLOSE && call.handle == old) closeAt = index;
    if (call.operation == Operation::CREATE_NEW && call.name == "NEXT") createAt = index;
  }
  EXPECT_LT(closeAt, createAt);
  ASSERT_LT(createAt, System().calls.size());
  EXPECT_EQ(SlotsHolding(13), 1);
  EXPECT_EQ(ConnectedUnit(13)->name, "NEXT");
  EXPECT_EQ(System().outstandingAllocations, allocated);
  // The same file again on the same unit is no conflict either.
  OpenUnit(13, "NEXT", TEXT_OLD);
  // The unit's own connection is closed before the name is looked at, so the file does not count
  // as held by a different unit, which would be F6413.
  EXPECT_EQ(SlotsHolding(13), 1);
}

}  // namespace
}  // namespace recordio
