// The traverse-plot program as a user runs it: command line, messages, exit statuses,
// output files, and its pictures rendered by a real SVG renderer (rsvg-convert).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "averages_text.h"
#include "project_version.h"

namespace {

namespace fs = std::filesystem;
using plot_test::JoinLines;
using plot_test::SmallFileLines;

// The status of -1 stands for a run that did not exit normally, so a crash can't be taken for any
// of the exit statuses 0, 1 and 2 that the tests expect.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Single quotes keep the shell from expanding anything in the word. A quote inside the word closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty word
// becomes '', so it still reaches the program as an argument, which the "empty file name" case
// needs.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A file that can't be opened gives an empty string, the same as an empty file. Tests for which
// the difference matters ask fs::exists as well.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unnamed stream is closed at the end of the statement, so the content is complete in the file
// before a program started on the next line reads it. An existing file is cut to the new content.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Counts newline characters, so text after the last newline adds nothing. A message without its
// final newline counts as 0 lines and fails an expected count of 1.
std::size_t CountLines(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// Gives each test a fresh folder holding one good averages file. Run quotes its arguments and
// hands over to RunShell, which keeps the two output streams as files in that same folder; they
// therefore show up in its listings and are overwritten by the next run.
class TraversePlotProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "traverse-plot-test-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the X characters, so it needs the
    // string's own buffer, and dir can be set only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    WriteFile(dir / "good.TAV", JoinLines(SmallFileLines()));
  }
  // Runs even when SetUp stopped early. dir is then still empty, and remove_all on an empty path
  // removes nothing.
  void TearDown() override { fs::remove_all(dir); }

  // Runs a command line through the shell, collecting both output streams.
  RunResult RunShell(const std::string& command) {
    RunResult result;
    // The redirections are put at the end of the command, so in a list joined by && they apply to
    // its last program alone. std::system waits for the shell, so both files are complete when
    // they are read below.
    int raw = std::system((command + " >" + ShellQuote((dir / "stdout").string()) + " 2>" +
                           ShellQuote((dir / "stderr").string()))
                              .c_str());
    // std::system returns a wait status, not the exit code, so the code has to be taken out with
    // the macros.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(dir / "stdout");
    result.err = ReadFile(dir / "stderr");
    return result;
  }

  RunResult Run(const std::vector<std::string>& arguments) {
    std::string command = ShellQuote(TRAVERSE_PLOT_EXECUTABLE);
    for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
    return RunShell(command);
  }

  std::string In(const std::string& name) { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(TraversePlotProgram, RefusesBadInputWithOneClearLineAndNoPicture) {
  std::vector<std::string> shortRow = SmallFileLines();
  // Cuts a row of 73 characters to 60. Index 5 is the sixth line of the file, hence the ":6:" in
  // the expected message.
  shortRow[5].resize(60);
  WriteFile(dir / "short.TAV", JoinLines(shortRow));
  WriteFile(dir / "empty.TAV", "");
  // The length is given because the bytes include NULs, at which a plain C string would end. The
  // literal is split after \x7f because the E that follows would be read as another hexadecimal
  // digit.
  WriteFile(dir / "garbage.bin", std::string("\x7f"
                                             "ELF\x02\x01\x01\0\0\0\n\0\xff",
                                             14));
  std::vector<std::string> noPoints = SmallFileLines();
  // Keeps the four lines before the data rows. The count in the third line is set to 0 to agree,
  // so the complaint is about having nothing to plot and not about missing rows.
  noPoints.resize(4);
  noPoints[2] = "    0 Y points   Freq 2.500 Hz";
  WriteFile(dir / "nopoints.TAV", JoinLines(noPoints));
  WriteFile(dir / "huge.TAV", "");
  // Sets the size to 64 * 1048576 = 67108864 bytes without writing them. The expected message
  // stops at "larger than", so the test does not fix the limit itself.
  fs::resize_file(dir / "huge.TAV", 64u << 20);

  struct Case {
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {In("nosuch.TAV"), In("nosuch.TAV") + ": cannot read: No such file or directory"},
      {dir.string(), dir.string() + ": cannot read: is a directory"},
      {In("short.TAV"), In("short.TAV") + ":6: row is 60 characters long, expected 73"},
      {In("empty.TAV"), In("empty.TAV") + ": file is empty"},
      {In("garbage.bin"), In("garbage.bin") + ":1: first line should be empty"},
      {In("nopoints.TAV"), In("nopoints.TAV") + ": no point to plot (the point count is 0)"},
      {In("huge.TAV"), In("huge.TAV") + ": cannot read: larger than"},
      {"/dev/zero", "/dev/zero: cannot read: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult result = Run({c.input, In("out.svg")});
    EXPECT_EQ(result.status, 1);
    // rfind from position 0 can match only at the start, so each expected message may be just the
    // beginning of the real one. The line count below makes sure nothing more follows on further
    // lines.
    EXPECT_EQ(result.err.rfind("traverse-plot: " + c.message, 0), 0u) << result.err;
    EXPECT_EQ(CountLines(result.err), 1u) << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(fs::exists(dir / "out.svg"));
  }
}

// A wrong command line ends with status 2, unlike unusable input, which ends with 1. Two lines are
// expected: the message and the hint about --help.
TEST_F(TraversePlotProgram, WrongCommandLinesGetUsage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "no averages file named"},
      {{In("good.TAV"), In("a.svg"), In("b.svg")}, "too many file names"},
      {{"--bogus", In("good.TAV")}, "The following argument was not expected: --bogus"},
      {{In("good.TAV"), ""}, "empty file name"},
      {{"-o", In("good.TAV"), In("good.TAV")}, In("good.TAV") + ": not written: a name ending"},
      {{"-o"}, "--output: 1 required TEXT missing"},
      // No file of a run, with --force or not: its extensions in any case, trailing dots
      // and spaces included, the input through a link, or by its name in another case.
      {{"--force", In("good.TAV"), In("Q.DT1")}, In("Q.DT1") + ": not written: a name ending"},
      {{"--force", In("good.TAV"), In("q.dt2")}, In("q.dt2") + ": not written: a name ending"},
      {{"--force", In("good.TAV"), In("other.tav. ")}, In("other.tav. ") + ": not written"},
      {{"--force", In("good.TAV"), In("link.svg")}, In("link.svg") + ": not written: it is "},
      {{"--force", In("plain.txt"), In("PLAIN.TXT")}, In("PLAIN.TXT") + ": not written: it is"},
  };
  // The cases above hold names only; the files they refer to are made here, before the first run.
  // PLAIN.TXT is left absent, so its refusal must come from comparing names without regard to
  // case. The check at the end for its absence presumes a file system that tells the two names
  // apart.
  fs::copy_file(dir / "good.TAV", dir / "plain.txt");
  // A hard link is the same file under a second name. This one ends in .svg, so the extension
  // gives no reason to refuse it and the program has to recognise the input file itself.
  fs::create_hard_link(dir / "good.TAV", dir / "link.svg");
  WriteFile(dir / "Q.DT1", "keep me");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult result = Run(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("traverse-plot: " + c.message, 0), 0u) << result.err;
    // The newline in front of the hint proves that it begins a line of its own after the message.
    EXPECT_NE(result.err.find("\nTry 'traverse-plot --help' for more information.\n"),
              std::string::npos);
    EXPECT_EQ(CountLines(result.err), 2u) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
  // Checked after all the cases, so one run that wrote to an input or a raw file shows up here
  // even if its messages were right.
  EXPECT_EQ(ReadFile(dir / "good.TAV"), JoinLines(SmallFileLines())) << "input was touched";
  EXPECT_EQ(ReadFile(dir / "plain.txt"), JoinLines(SmallFileLines())) << "input was touched";
  EXPECT_EQ(ReadFile(dir / "Q.DT1"), "keep me");
  EXPECT_FALSE(fs::exists(dir / "q.dt2"));
  EXPECT_FALSE(fs::exists(dir / "PLAIN.TXT"));
}

TEST_F(TraversePlotProgram, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    // An input file is named too, to show that the help text takes precedence: the output begins
    // with the usage line and not with a picture.
    RunResult result = Run({option, In("good.TAV")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.out.rfind("Usage: traverse-plot [OPTIONS] AVERAGES.TAV... [OUTPUT.svg]\n\n", 0), 0u);
    EXPECT_NE(result.out.find("\n\nOptions:\n  -h, --help "), std::string::npos);
    EXPECT_NE(result.out.find("\n  -o, --output FILE "), std::string::npos);
    EXPECT_NE(result.out.find("\n\nExit status:\n  0  "), std::string::npos);
    EXPECT_TRUE(result.err.empty());
  }
  RunResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version is joined to the text as a neighbouring literal, so TRAVERSE_VERSION has to be a
  // string literal.
  EXPECT_EQ(version.out, "traverse-plot " TRAVERSE_VERSION "\n");
  EXPECT_TRUE(version.err.empty());
}

TEST_F(TraversePlotProgram, WritesThePictureToStandardOutputOrToTheNamedFile) {
  // This output is the reference for the other runs below, which must match it byte for byte. The
  // picture therefore can't depend on the output's name or on the time of the run.
  RunResult toStdout = Run({In("good.TAV")});
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_TRUE(toStdout.err.empty()) << toStdout.err;
  EXPECT_EQ(toStdout.out.rfind("<?xml", 0), 0u);
  EXPECT_EQ(toStdout.out.substr(toStdout.out.size() - 7), "</svg>\n");

  RunResult toFile = Run({In("good.TAV"), In("out.svg")});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_TRUE(toFile.out.empty());
  EXPECT_TRUE(toFile.err.empty()) << toFile.err;
  EXPECT_EQ(ReadFile(dir / "out.svg"), toStdout.out);
  // -o names the picture whatever its name.
  RunResult named = Run({"-o", In("picture.image"), In("good.TAV")});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(ReadFile(dir / "picture.image"), toStdout.out);
  EXPECT_EQ(fs::status(dir / "out.svg").permissions() & fs::perms::owner_read,
            fs::perms::owner_read);

  // A name that looks like an option, after "--".
  WriteFile(dir / "-dash.TAV", JoinLines(SmallFileLines()));
  // In() puts the folder in front of a name, so a leading dash can be tried only from inside the
  // folder. The executable's path must therefore hold from any current folder.
  RunResult dashed = RunShell("cd " + ShellQuote(dir.string()) + " && " +
                              ShellQuote(TRAVERSE_PLOT_EXECUTABLE) + " -- -dash.TAV -dash.svg");
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_EQ(ReadFile(dir / "-dash.svg"), toStdout.out);
}

TEST_F(TraversePlotProgram, WarnsAboutValuesShownAsAsterisks) {
  std::vector<std::string> lines = SmallFileLines();
  lines[2] = "    3 Y points   Freq ***** Hz";
  lines[5] = "   1.0000E+01  1.8000E+04************  1.0000E+06  4.0000E+05 -3.0000E+05";
  WriteFile(dir / "stars.TAV", JoinLines(lines));
  RunResult result = Run({In("stars.TAV"), In("out.svg")});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("traverse-plot: " + In("stars.TAV") +
                            ":6: V shown as asterisks; the value is left out\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(In("stars.TAV") + ":3: frequency shown as asterisks"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(CountLines(result.err), 2u);
  EXPECT_TRUE(fs::exists(dir / "out.svg"));
}

TEST_F(TraversePlotProgram, SeveralRunsGoIntoOnePictureAndNormalizedRunsNeedDelta99) {
  std::vector<std::string> lines = SmallFileLines();
  lines[1] = "SECOND RUN";
  WriteFile(dir / "second.TAV", JoinLines(lines));
  // U now starts at 20000 mm/s at 0.5 mm, falls to 18000 in the next row and climbs back, so it
  // passes 99% of the outer speed more than once and no single height can be given.
  lines[4] = "   5.0000E-01  2.0000E+04 -1.5000E+01  3.5000E+06  1.4000E+06 -9.5000E+05";
  WriteFile(dir / "dip.tav", JoinLines(lines));

  RunResult both = Run({In("good.TAV"), In("second.TAV"), In("both.svg")});
  ASSERT_EQ(both.status, 0) << both.err;
  std::string svg = ReadFile(dir / "both.svg");
  EXPECT_NE(svg.find(">" + In("good") + "</text>"), std::string::npos);
  EXPECT_NE(svg.find(">SECOND RUN</text>"), std::string::npos);
  EXPECT_NE(svg.find("id=\"series-run2-u-panel\""), std::string::npos);

  RunResult normalized = Run({"--normalize", In("good.TAV"), In("dip.tav"), In("n.svg")});
  EXPECT_EQ(normalized.status, 0);
  // A run that can't be normalized is left out with a warning while the others are still drawn, so
  // the status stays 0. Alone, as in the next run, the same file leaves nothing to draw and the
  // status is 1.
  EXPECT_EQ(normalized.err, "traverse-plot: " + In("dip.tav") +
                                ": left out of the normalized picture: U rises through 0.99 Ue 2 "
                                "times; the profile is not monotonic enough to bracket it\n");
  EXPECT_NE(ReadFile(dir / "n.svg").find("<title>1 run</title>"), std::string::npos);

  RunResult none = Run({"--normalize", In("dip.tav"), In("none.svg")});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("traverse-plot: no run to plot normalized\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "none.svg"));

  // One bad run spoils the picture: nothing is written.
  RunResult bad = Run({In("good.TAV"), In("missing.TAV"), In("bad.svg")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("traverse-plot: " + In("missing.TAV") + ": cannot read", 0), 0u);
  EXPECT_FALSE(fs::exists(dir / "bad.svg"));
}

// Files other than the picture, such as temporary files left behind.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no fixed order; sorting lets the tests compare whole
  // lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TraversePlotProgram, ExistingOutputIsKeptUnlessForced) {
  RunResult picture = Run({In("good.TAV")});
  ASSERT_EQ(picture.status, 0);
  WriteFile(dir / "victim.DT2", "raw samples");
  fs::create_symlink(dir / "victim.DT2", dir / "link.svg");
  // This link points at nothing, so fs::exists, which follows links, would call the name free. The
  // program has to look at the name itself to refuse it.
  fs::create_symlink(dir / "nowhere", dir / "dangling.svg");
  WriteFile(dir / "old.svg", "an older picture");
  const std::string refused = ": cannot write: file exists (give --force to replace it)\n";

  for (const char* name : {"old.svg", "link.svg", "dangling.svg"}) {
    SCOPED_TRACE(name);
    RunResult result = Run({In("good.TAV"), In(name)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "traverse-plot: " + In(name) + refused);
  }
  EXPECT_EQ(ReadFile(dir / "old.svg"), "an older picture");
  EXPECT_EQ(ReadFile(dir / "victim.DT2"), "raw samples");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // With --force the names are replaced; a symbolic link is replaced, not written through.
  for (const char* name : {"old.svg", "link.svg", "dangling.svg"}) {
    SCOPED_TRACE(name);
    RunResult result = Run({"--force", In("good.TAV"), In(name)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::is_symlink(dir / name));
    EXPECT_EQ(ReadFile(dir / name), picture.out);
  }
  EXPECT_EQ(ReadFile(dir / "victim.DT2"), "raw samples");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  // The exact list also catches leftovers with names the test can't foresee. The stdout and stderr
  // entries come from RunShell.
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"dangling.svg", "good.TAV", "link.svg",
                                                    "old.svg", "stderr", "stdout", "victim.DT2"}));
}

// Traced with strace: the picture's temporary file is flushed to the disk before it takes
// its name, and that name is given by a link, which never replaces, unless --force asks
// for the rename that does.
TEST_F(TraversePlotProgram, ThePictureIsOnTheDiskBeforeItIsNamed) {
  // Tracing a trivial program finds out whether strace is installed and also whether the system
  // allows it to trace, which containers often forbid.
  if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  }
  const std::string picture = Run({In("good.TAV")}).out;
  WriteFile(dir / "old.svg", "an older picture");
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "a new name");
    const std::string target = force ? "old.svg" : "new.svg";
    const fs::path trace = dir / "trace";
    // LeakSanitizer cannot work while the process is traced; the other sanitizers can.
    RunResult result = RunShell(
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -y -qq -e "
        "trace=fsync,fdatasync,link,linkat,rename,renameat,renameat2 -o " +
        ShellQuote(trace.string()) + " " + ShellQuote(TRAVERSE_PLOT_EXECUTABLE) +
        (force ? " --force " : " ") + ShellQuote(In("good.TAV")) + " " + ShellQuote(In(target)));
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(ReadFile(trace));
    // The trace was copied into the stream above, so its file can go before the next pass.
    fs::remove(trace);
    std::vector<std::string> calls;  // each call's name and its first file
    for (std::string line; std::getline(lines, line);) {
      const std::size_t open = line.find('(');
      if (open == std::string::npos) continue;
      // With -f a line starts with a process number, as in: 123 fsync(3</tmp/x/.new.svg.ab>) = 0.
      // The name is what stands between the last blank before the bracket and the bracket. Without
      // a blank, npos + 1 wraps to 0 and the name starts the line.
      const std::size_t nameStart = line.find_last_of(' ', open) + 1;
      // With -y a descriptor is followed by its path in angle brackets, while a path argument
      // stands in quotes. Taking whichever comes first serves both fsync and link or rename; the
      // example above becomes "fsync .new.svg.ab".
      const std::size_t file = line.find_first_of("<\"", open);
      const std::size_t fileEnd = line.find_first_of(">\"", file + 1);
      calls.push_back(line.substr(nameStart, open - nameStart) + " " +
                      fs::path(line.substr(file + 1, fileEnd - file - 1)).filename().string());
    }
    // The indexing below needs both entries, so this check has to stop the test. It also fixes the
    // total: one flush and one naming call.
    ASSERT_EQ(calls.size(), 2u) << testing::PrintToString(calls);
    const std::string temporary = calls[0].substr(calls[0].find(' ') + 1);
    EXPECT_EQ(calls[0].substr(0, calls[0].find(' ')), "fsync") << calls[0];
    EXPECT_EQ(temporary.rfind("." + target + ".", 0), 0u) << calls[0];
    // The file that gets the final name must be the very one that was flushed, hence the
    // comparison with the name taken from the first call.
    EXPECT_EQ(calls[1], (force ? "rename " : "link ") + temporary);
    EXPECT_EQ(ReadFile(dir / target), picture);
    // A rename takes the temporary name away by itself, but a link leaves both names, so the
    // program has to remove the temporary one.
    EXPECT_FALSE(fs::exists(dir / temporary)) << "the temporary name is left";
  }
}

// A write that fails at its last step leaves the target as it was and no temporary file.
TEST_F(TraversePlotProgram, FailedPlacingLeavesNothingBehind) {
  // A directory stands in the way: --force gets past the check for an existing name, but a file
  // can't be renamed over a directory, so the failure comes at the final step.
  fs::create_directory(dir / "taken.svg");
  RunResult result = Run({"--force", In("good.TAV"), In("taken.svg")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("traverse-plot: " + In("taken.svg") + ": cannot write: ", 0), 0u)
      << result.err;
  EXPECT_TRUE(fs::is_directory(dir / "taken.svg"));
  EXPECT_TRUE(fs::is_empty(dir / "taken.svg"));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"good.TAV", "stderr", "stdout", "taken.svg"}));
}

TEST_F(TraversePlotProgram, LogarithmicYLeavesOutPointsAtOrBelowZero) {
  std::vector<std::string> lines = SmallFileLines();
  lines[4] = "   0.0000E+00  1.2000E+04 -1.5000E+01  3.5000E+06  1.4000E+06 -9.5000E+05";
  WriteFile(dir / "wall.TAV", JoinLines(lines));
  RunResult result = Run({"--log-y", In("wall.TAV"), In("out.svg")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "traverse-plot: " + In("wall.TAV") +
                            ":5: Y is 0 or negative; the point is left out of the logarithmic "
                            "axis\n");
  EXPECT_NE(ReadFile(dir / "out.svg").find("1 point at Y \u2264 0 left out"), std::string::npos);

  // The same file on a linear axis gives no warning, since a Y of 0 has a place there.
  RunResult linear = Run({In("wall.TAV")});
  EXPECT_EQ(linear.status, 0);
  EXPECT_TRUE(linear.err.empty()) << linear.err;

  // Column 0 is a blank and Y fills the next 12 characters; the replacement is 12 long as well, so
  // the row keeps its length. The first row already has Y = 0, which leaves no point above zero.
  for (std::size_t row = 5; row <= 6; ++row) lines[row].replace(1, 12, " -1.0000E+00");
  WriteFile(dir / "below.TAV", JoinLines(lines));
  RunResult none = Run({"--log-y", In("below.TAV"), In("none.svg")});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "traverse-plot: " + In("below.TAV") +
                          ": no point to plot (no Y above 0 for the logarithmic axis)\n");
  EXPECT_FALSE(fs::exists(dir / "none.svg"));
}

TEST_F(TraversePlotProgram, FailedWriteIsReported) {
  RunResult result = Run({In("good.TAV"), In("no-such-folder/out.svg")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "traverse-plot: " + In("no-such-folder/out.svg") +
                            ": cannot write: No such file or directory\n");
  if (fs::exists("/dev/full")) {
    // /dev/full can be opened, but writes to it fail for lack of space. The braces are needed
    // because RunShell adds its own redirection of standard output: on the same command the later
    // one would win, while inside the braces the inner one does.
    RunResult full = RunShell("{ " + ShellQuote(TRAVERSE_PLOT_EXECUTABLE) + " " +
                              ShellQuote(In("good.TAV")) + " >/dev/full; }");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "traverse-plot: standard output: cannot write: No space left on device\n");
  }
}

// --- Rendering with a real SVG renderer -------------------------------------------------

bool FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// valid stays false until the whole chain of chunks has been walked to its end marker. The sizes
// may already be filled in by then, so check valid first.
struct PngSummary {
  bool valid = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t imageDataBytes = 0;  // compressed, summed over the IDAT chunks
};

// Most significant byte first: 00 00 05 00 gives 5 * 256 = 1280. The cast keeps bytes from 0x80 up
// from being extended with sign bits. The caller must make sure that four bytes are there.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Walks the chunks of a PNG file: the header gives the size, the IDAT chunks the amount
// of compressed picture.
PngSummary ReadPngSummary(const std::string& png) {
  PngSummary summary;
  // The signature takes 8 bytes and the header chunk 25 (length 4, type 4, data 13, checksum 4),
  // so 33 is the least that lets the header be read.
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return summary;
  std::size_t at = 8;
  bool ended = false;
  while (at + 12 <= png.size() && !ended) {
    std::uint32_t length = BigEndian32(png, at);
    std::string type = png.substr(at + 4, 4);
    // The 12 bytes around the data are length, type and checksum. A chunk that claims more than
    // the file holds means a truncated file, returned as not valid. Checksums are stepped over,
    // not verified.
    if (at + 12 + length > png.size()) return summary;
    // The first chunk must be the header. Its data begin 8 bytes into the chunk, so the width is
    // at bytes 16 to 19 of the file and the height at 20 to 23.
    if (at == 8) {
      if (type != "IHDR" || length != 13) return summary;
      summary.width = BigEndian32(png, at + 8);
      summary.height = BigEndian32(png, at + 12);
    }
    if (type == "IDAT") summary.imageDataBytes += length;
    ended = type == "IEND";
    at += 12 + length;
  }
  // Running out of bytes without meeting IEND leaves the picture invalid.
  summary.valid = ended;
  return summary;
}

class RenderedPicture : public TraversePlotProgram {
 protected:
  void SetUp() override {
    // The skip returns from this function before the folder is made, and the test body is not run.
    if (!FindOnPath("rsvg-convert")) {
      GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin); "
                      "the rendering checks are skipped";
    }
    TraversePlotProgram::SetUp();
  }

  // Takes bare names within the test's folder. The result replaces the stdout and stderr files of
  // the plotting run, so read those first.
  RunResult Render(const std::string& svg, const std::string& png) {
    return RunShell("rsvg-convert -o " + ShellQuote(In(png)) + " " + ShellQuote(In(svg)));
  }
};

TEST_F(RenderedPicture, BoundaryLayerRunRendersAtFullSizeAndIsNotBlank) {
  WriteFile(dir / "run.TAV", plot_test::ReadFixture("boundary-layer.TAV"));
  RunResult plotted = Run({In("run.TAV"), In("run.svg")});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  RunResult rendered = Render("run.svg", "run.png");
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  PngSummary picture = ReadPngSummary(ReadFile(dir / "run.png"));
  ASSERT_TRUE(picture.valid);
  EXPECT_EQ(picture.width, 1280u);
  EXPECT_EQ(picture.height, 600u);

  // Compressed size stands in for content: an empty white page compresses to almost
  // nothing, the title alone to more, and the panels must add more again.
  std::string svg = ReadFile(dir / "run.svg");
  std::size_t panels = svg.find("<g id=\"velocity-panel\"");
  ASSERT_NE(panels, std::string::npos);
  // Cuts the picture just before its first panel and closes it again. This gives well-formed XML
  // only while no group is open at that place; otherwise the renderer would refuse the file and
  // the status check below would fail.
  WriteFile(dir / "title.svg", svg.substr(0, panels) + "</svg>\n");
  // Despite its name, this is where the title element begins, so the text before it holds neither
  // title nor panels.
  std::size_t titleEnd = svg.find("<text id=\"title\"");
  ASSERT_NE(titleEnd, std::string::npos);
  WriteFile(dir / "blank.svg", svg.substr(0, titleEnd) + "</svg>\n");
  ASSERT_EQ(Render("title.svg", "title.png").status, 0);
  ASSERT_EQ(Render("blank.svg", "blank.png").status, 0);
  PngSummary title = ReadPngSummary(ReadFile(dir / "title.png"));
  PngSummary blank = ReadPngSummary(ReadFile(dir / "blank.png"));
  ASSERT_TRUE(title.valid && blank.valid);
  EXPECT_EQ(blank.width, picture.width);
  // Together the two factors ask for more than four times the data of the blank page: if that took
  // 1000 bytes, the title would need over 2000 and the full picture over twice the title's amount.
  EXPECT_GT(title.imageDataBytes, 2 * blank.imageDataBytes) << "the title draws nothing";
  EXPECT_GT(picture.imageDataBytes, 2 * title.imageDataBytes) << "the panels draw little";
}

TEST_F(RenderedPicture, OverlayOfTwoRunsRendersAtItsFullSize) {
  WriteFile(dir / "run.TAV", plot_test::ReadFixture("boundary-layer.TAV"));
  for (const char* option : {"--log-y", "--normalize"}) {
    SCOPED_TRACE(option);
    // The second option writes to the same name as the first, which is refused without --force.
    RunResult plotted = Run({"--force", option, In("run.TAV"), In("good.TAV"), In("overlay.svg")});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    RunResult rendered = Render("overlay.svg", "overlay.png");
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    PngSummary picture = ReadPngSummary(ReadFile(dir / "overlay.png"));
    ASSERT_TRUE(picture.valid);
    EXPECT_EQ(picture.width, 1280u);
    // Two runs give a taller picture than the 600 of a single run, with the width unchanged.
    EXPECT_EQ(picture.height, 970u);
  }
}

// The renderer rejects ill-formed XML, so these titles show that escaping holds.
TEST_F(RenderedPicture, AwkwardTitlesStillGiveAWellFormedPicture) {
  // The first title carries markup, including the ends of a CDATA section and of a comment; the
  // second has control bytes, which XML 1.0 forbids even when escaped, and bytes above 0x7f that
  // are not UTF-8 here; the third is long.
  const std::vector<std::string> titles = {
      "<svg> & </svg> \"quoted\" 'too' ]]> <!-- -->",
      std::string("DRUCK \x84\x94\x81 \x01\x02\x1b[31m \xff\xfe"),
      std::string(80, 'W'),
  };
  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    std::vector<std::string> lines = SmallFileLines();
    lines[1] = title;
    WriteFile(dir / "odd.TAV", JoinLines(lines));
    RunResult plotted = Run({"--force", In("odd.TAV"), In("odd.svg")});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    RunResult rendered = Render("odd.svg", "odd.png");
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    PngSummary picture = ReadPngSummary(ReadFile(dir / "odd.png"));
    EXPECT_TRUE(picture.valid);
    // Even the title of 80 wide letters must leave the picture's width as it is.
    EXPECT_EQ(picture.width, 1280u);
  }
}

}  // namespace
