// traverse-archive verify on a real archive of crafted stored files: one verdict per run
// in JSON Lines and in text, the exit status, and an archive left exactly as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <nlohmann/json.hpp>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace archive_test;
using fs::path;

// Every file of a directory with its bytes.
std::map<std::string, std::string> Contents(const path& directory) {
  // Keyed by name, so comparing two of these maps shows a file that was added, removed or changed.
  std::map<std::string, std::string> contents;
  for (const std::string& name : archive_test::Names(directory)) {
    contents[name] = ReadBytes(directory / name);
  }
  return contents;
}

// Drops every CR, which turns the CR LF line ends into bare LF.
std::string WithoutCr(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c != '\r') result += c;
  }
  return result;
}

// An archive with runs for the different verdicts. SetUp builds it anew for each test, so a test
// may delete stored files without affecting the others.
class VerifyVerb : public testing::Test {
 protected:
  // One run per verdict, each with its stored file crafted from the real result.
  void SetUp() override {
    const path& dir = directory_.Path();
    for (const char* stem :
         {"identical", "lf", "ctrlz", "different", "header", "truncated", "broken", "unstored"}) {
      // The runs are made alike with four points each, which lets the averages of one serve as the
      // stored file of the others. The run named unstored never gets one.
      MakeRun(dir, std::string(stem) + ".DT1", std::string(stem) + ".DT2", 4);
    }
    good_ = archive_test::AveragesOf(dir / "identical.DT1", dir / "identical.DT2");
    WriteBytes(dir / "identical.TAV", good_);
    WriteBytes(dir / "lf.TAV", WithoutCr(good_));
    WriteBytes(dir / "ctrlz.TAV", good_ + "\x1a");
    std::string different = good_;
    // A row is 75 bytes with its CR LF, so this is the start of the fourth and last one.
    std::size_t lastRow = different.size() - 75;
    // The row's first character is its leading blank, so the 12 characters after it are the first
    // field, Y. The new value is just as wide, and the file keeps its layout.
    different.replace(lastRow + 1, 12, "  1.2345E+03");
    WriteBytes(dir / "different.TAV", different);
    std::string header = good_;
    header[2] = static_cast<char>(0x81);  // a title changed in a code page 437 letter
    WriteBytes(dir / "header.TAV", header);
    // 100 bytes take away the last row (75) and 25 bytes of the third, which leaves 2 whole rows
    // of 4.
    WriteBytes(dir / "truncated.TAV", good_.substr(0, good_.size() - 100));
    WriteBytes(dir / "broken.TAV", good_);
    // The stored file is good, but the data end too early for the program, so the averages cannot
    // be computed again to compare with it.
    WriteBytes(dir / "broken.DT2", ReadBytes(dir / "broken.DT2").substr(0, 3000));
    // NUL is a DOS device name, so this run is refused before the program starts, again in spite
    // of a good stored file.
    MakeRun(dir, "NUL.DT1", "NUL.DT2", 4);
    WriteBytes(dir / "NUL.TAV", good_);
  }

  ScratchDirectory directory_;
  std::string good_;
};

TEST_F(VerifyVerb, TheReportShowsEachVerdictAtItsLevel) {
  // The page goes to a directory of its own, so that it does not land in the archive.
  ScratchDirectory outputs;
  const path page = outputs.Path() / "report.html";
  archive_test::ToolResult result =
      RunTool({"report", "--verify", "-o", page.string(), "."}, directory_.Path());
  // The report succeeds although some verdicts in it are errors; verify itself ends with status 1
  // on the same archive.
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::string html = ReadBytes(page);
  // Transfer damage is a warning: the averages are all there.
  for (const char* shown :
       {"<span class=\"level ok\">ok</span> verify: identical",
        "<span class=\"level warning\">warning</span> verify: transfer-damage",
        "<span class=\"level error\">error</span> verify: different (1 of 4 rows)",
        "<span class=\"level error\">error</span> verify: truncated"}) {
    EXPECT_NE(html.find(shown), std::string::npos) << shown;
  }
  // The one ok is identical; the two warnings are lf and ctrlz.
  EXPECT_NE(html.find("<p>Verify: 1 ok, 2 with warnings, "), std::string::npos);
}

TEST_F(VerifyVerb, JsonLinesGiveEveryVerdictWithItsDetailsAndNothingIsWritten) {
  // Taken before the run, so that the comparison below proves that verify wrote nothing into the
  // archive.
  std::map<std::string, std::string> before = Contents(directory_.Path());
  archive_test::ToolResult result =
      RunTool({"verify", "--json", "-j", "4", "."}, directory_.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Contents(directory_.Path()), before);

  std::vector<nlohmann::json> objects;
  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    // Each line has to be a complete JSON object by itself; parse throws on anything else, which
    // fails the test.
    objects.push_back(nlohmann::json::parse(result.output.substr(start, end - start)));
    start = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> verdicts;
  for (const nlohmann::json& object : objects) {
    verdicts.emplace_back(object["run"], object["verdict"]);
  }
  // The runs come in byte order of their names, capitals first, even with -j 4. The indexes into
  // objects below rely on this order.
  EXPECT_EQ(verdicts, (std::vector<std::pair<std::string, std::string>>{
                          {"NUL", "not-recomputable"},
                          {"broken", "not-recomputable"},
                          {"ctrlz", "transfer-damage"},
                          {"different", "different"},
                          {"header", "header-different"},
                          {"identical", "identical"},
                          {"lf", "transfer-damage"},
                          {"truncated", "truncated"},
                          {"unstored", "missing"},
                      }));
  EXPECT_EQ(objects[0]["reason"], "not run: the program would take NUL.DT1 for a device");
  EXPECT_EQ(objects[1]["reason"], "status 1");
  // The program's own error lines are passed on as an array, one element for each line.
  EXPECT_EQ(objects[1]["errors"], (nlohmann::json{"run-time error F6501: READ(broken.DT2)",
                                                  "- end of file encountered"}));
  EXPECT_EQ(objects[2]["damage"], nlohmann::json{"trailing-ctrl-z"});
  EXPECT_EQ(objects[6]["damage"], nlohmann::json{"lf-line-ends"});
  EXPECT_EQ(objects[3]["differing_rows"], 1);
  EXPECT_EQ(objects[3]["rows"], 4);
  const nlohmann::json& difference = objects[3]["differences"][0];
  // Points are counted from 1, so the changed last row is point 4.
  EXPECT_EQ(difference["point"], 4);
  EXPECT_EQ(difference["column"], "Y");
  EXPECT_EQ(difference["stored"], "  1.2345E+03");
  EXPECT_EQ(difference["recomputed"], "  6.0000E+01");
  // The difference is taken relative to the recomputed value: (1234.5 - 60) / 60 = 19.575, which
  // the text report rounds to 1.96E+01.
  EXPECT_DOUBLE_EQ(difference["relative_difference"].get<double>(), (1234.5 - 60.0) / 60.0);
  EXPECT_EQ(objects[4]["line"], 2);
  EXPECT_EQ(objects[4]["what"], "title");
  EXPECT_EQ(objects[4]["stored"].get<std::string>().substr(0, 2), "\xc3\xbc");  // CP437 0x81: ü
  EXPECT_EQ(objects[7]["stored_rows"], 2);
  EXPECT_EQ(objects[7]["rows"], 4);
  // With --json the summary goes to standard error, so standard output holds nothing but objects.
  // It counts the 8 runs that have a stored file, 1 + 2 + 1 + 1 + 1 + 2, and names unstored
  // separately.
  EXPECT_EQ(result.errors,
            "8 runs: 1 identical, 2 transfer-damage, 1 different, 1 header-different, "
            "1 truncated, 2 not-recomputable; 1 without an averages file\n");
}

TEST_F(VerifyVerb, TextReportAndTheExitStatusWithAcceptedTransferDamage) {
  archive_test::ToolResult result = RunTool({"verify", "-q", "."}, directory_.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output.find("identical:"), std::string::npos);  // -q: only the problems
  EXPECT_NE(result.output.find("lf: transfer-damage (LF instead of CR LF)\n"), std::string::npos);
  EXPECT_NE(result.output.find("different: different (1 of 4 rows)\n"
                               "    point 4, Y: stored \"  1.2345E+03\", recomputed "
                               "\"  6.0000E+01\", relative difference 1.96E+01\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("truncated: truncated (2 of 4 rows)\n"), std::string::npos);
  EXPECT_NE(result.output.find("header: header-different (line 2, title)\n"
                               "    stored:     \"\xc3\xbc"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("broken: not-recomputable (status 1)\n"
                               "    run-time error F6501: READ(broken.DT2)\n"
                               "    - end of file encountered\n"),
            std::string::npos)
      << result.output;

  // Only identical and accepted transfer damage make a clean pass.
  const path& dir = directory_.Path();
  // Leaves stored files only for identical, lf and ctrlz. With unstored that makes the 6 runs
  // without an averages file in the summary below.
  for (const char* stem : {"different", "header", "truncated", "broken", "NUL"}) {
    fs::remove(dir / (std::string(stem) + ".TAV"));
  }
  // The two damaged files alone still give status 1 without the option.
  EXPECT_EQ(RunTool({"verify", "."}, dir).status, 1);
  archive_test::ToolResult accepted = RunTool({"verify", "--accept-transfer-damage", "."}, dir);
  // Runs without an averages file do not spoil the status: six are missing here and it is still 0.
  EXPECT_EQ(accepted.status, 0) << accepted.output;
  EXPECT_NE(accepted.output.find("3 runs: 1 identical, 2 transfer-damage, 0 different, "
                                 "0 header-different, 0 truncated, 0 not-recomputable; 6 without "
                                 "an averages file\n"),
            std::string::npos)
      << accepted.output;
}

// Interrupted while the program computes a run again, verify and repair each end with the
// signal's status and their own word for it, and give no summary.
TEST(VerifyAndRepair, AnInterruptionEndsTheVerbWithoutASummary) {
  struct Case {
    std::vector<std::string> words;
    std::string complaint;
  };
  const Case cases[] = {
      {{"verify"}, "traverse-archive: interrupted\n"},
      {{"repair", "--to", "copies"},
       "traverse-archive: interrupted; the copies written so far are whole\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory directory;
    ScratchDirectory outputs;
    const path& dir = directory.Path();
    MakeRun(dir, "A.DT1", "A.DT2", 3);
    // There has to be a stored file first, or verify would have nothing to compute again.
    ASSERT_EQ(RunTool({"average", "."}, dir).status, 0);
    path started = outputs.Path() / "started";
    // Stands in for the program: it creates the file started to show that it is running, then exec
    // turns the shell itself into a sleep far longer than the test needs.
    path slow = WriteWrapper(outputs.Path() / "slow",
                             "echo $$ > '" + started.string() + "'\nexec sleep 60");
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--program", slow.string(), "."});
    pid_t tool = StartTool(words, dir, outputs.Path());
    // Without this wait the signal could reach the tool before it has started the program, and the
    // test would not cover an interruption during a computation.
    ASSERT_TRUE(Eventually([&] { return fs::exists(started); })) << c.words[0];
    kill(tool, SIGINT);
    // 130 is 128 + 2, the shell's usual status for a process ended by SIGINT.
    EXPECT_EQ(WaitForTool(tool), 130) << c.words[0];
    // The tool's output is caught in the second directory, outside the archive that it works on.
    EXPECT_EQ(ReadBytes(outputs.Path() / "err"), c.complaint);
    EXPECT_EQ(ReadBytes(outputs.Path() / "out"), "") << c.words[0];
  }
}

// Lines beyond the last row are counted, and a stored field that is not a number is shown
// as it is, with no relative difference: in text escaped, in JSON in code page 437.
TEST(VerifyVerbFiles, ExtraLinesAndFieldsThatAreNotNumbers) {
  ScratchDirectory directory;
  const path& dir = directory.Path();
  MakeRun(dir, "E.DT1", "E.DT2", 4);
  std::string stored = archive_test::AveragesOf(dir / "E.DT1", dir / "E.DT2");
  // The file ends in CR LF at size - 2, so the search starts one byte before that and finds the
  // line end before the last row; 2 more is the row's start.
  std::size_t lastRow = stored.rfind("\r\n", stored.size() - 3) + 2;
  // The byte 0x94 takes the place of the field's first blank. The field stays 12 characters wide
  // but is no longer a number.
  stored.replace(lastRow + 1, 12, "\x94 1.2345E+03");
  WriteBytes(dir / "E.TAV", stored + "   extra line\r\n");
  archive_test::ToolResult text = RunTool({"verify", "."}, dir);
  EXPECT_EQ(text.status, 1);
  // One differing row and one extra line are counted apart. The byte outside ASCII is printed as
  // the escape \x94, and the relative difference is left out.
  EXPECT_EQ(text.output,
            "E: different (1 of 4 rows, 1 lines too many)\n"
            "    point 4, Y: stored \"\\x94 1.2345E+03\", recomputed \"  6.0000E+01\"\n"
            "1 run: 0 identical, 0 transfer-damage, 1 different, 0 header-different, "
            "0 truncated, 0 not-recomputable\n");
  archive_test::ToolResult json = RunTool({"verify", "--json", "."}, dir);
  nlohmann::json object = nlohmann::json::parse(json.output, nullptr, false);
  EXPECT_EQ(object["extra_lines"], 1) << json.output;
  // 0x94 is ö in code page 437, which is C3 B6 in the UTF-8 of the JSON output.
  EXPECT_EQ(object["differences"][0]["stored"], "\xc3\xb6 1.2345E+03");
  // The key has to be null and not a number, since the stored field gives no value to compare.
  EXPECT_TRUE(object["differences"][0]["relative_difference"].is_null());
}

}  // namespace
