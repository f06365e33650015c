// traverse-archive check as a user runs it: the report per run, --json, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run_check_support.h"

namespace {

using check_support::Folder;
using check_support::RunIn;

// The name may include a subfolder, as in "clean/RUN1", and serves as the stem of all the files
// made.
void MakeRun(const Folder& folder, const std::string& name, int points) {
  auto made = RunIn(folder, MAKE_RUN_PATH,
                    {"--points", std::to_string(points), "--expect", name + ".expect",
                     name + ".DT1", name + ".DT2"});
  // A failed ASSERT leaves only this helper; the calling test goes on, with the failure recorded.
  ASSERT_EQ(made.status, 0) << made.err;
  // Removed so that the folder given to check holds just the two files of the run.
  std::filesystem::remove(folder.Path() / (name + ".expect"));
}

// Every line must be a complete JSON value. The parser throws on anything else, a blank line
// included, which fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> objects;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

TEST(CheckVerb, ExitStatusTellsTheWorstFinding) {
  Folder folder;
  std::filesystem::create_directories(folder.Path() / "clean");
  std::filesystem::create_directories(folder.Path() / "surplus");
  std::filesystem::create_directories(folder.Path() / "broken");
  MakeRun(folder, "clean/RUN1", 12);
  MakeRun(folder, "surplus/RUN2", 3);
  // Makes the sample file 40960 bytes long, more than three points need. That is worth a warning,
  // not an error.
  std::filesystem::resize_file(folder.Path() / "surplus/RUN2.DT2", 4 * 10240);
  MakeRun(folder, "broken/RUN3", 3);
  std::string description = folder.Read("broken/RUN3.DT1");
  std::size_t third = description.find('\n', description.find('\n') + 1) + 1;
  // Offset 20 is column 21, the seventh character of the field that starts at column 15, which
  // then reads "    -0Q0625". One character replaces one, so the other fields keep their columns.
  description.replace(third + 20, 1, "Q");  // inside the V offset
  folder.Write("broken/RUN3.DT1", description);

  struct Case {
    std::string path;
    int status;
    std::string heading;
  };
  const std::vector<Case> cases = {
      {"clean", 0, "clean/RUN1: ok\n"},
      {"surplus", 3, "surplus/RUN2: warning\n"},
      {"broken", 1, "broken/RUN3: error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = RunIn(folder, TRAVERSE_ARCHIVE_PATH, {"check", c.path});
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    // rfind from position 0 can match only at the very start, so the report has to open with this
    // heading.
    EXPECT_EQ(result.out.rfind(c.heading, 0), 0u) << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
  }
  // The three runs alone give 0, 3 and 1, and together 1: the worst finding decides, not the
  // highest number. A run may also be named by its description file.
  auto all = RunIn(folder, TRAVERSE_ARCHIVE_PATH, {"check", "clean", "surplus/RUN2.DT1", "broken"});
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(
      all.out.find("  error    line 3, column 15, V offset \"    -0Q0625\": the program stops "
                   "with run-time error F6103 (invalid REAL)"),
      std::string::npos)
      << all.out;

  // A path that does not exist is reported on standard error, whereas findings about a run go to
  // standard output.
  auto none = RunIn(folder, TRAVERSE_ARCHIVE_PATH, {"check", "nothing-here"});
  EXPECT_EQ(none.status, 1);
  EXPECT_FALSE(none.err.empty());
}

// An averages file with LF line ends was damaged on its way, not averaged wrongly: a warning.
TEST(CheckVerb, TransferDamageIsAWarning) {
  Folder folder;
  MakeRun(folder, "R", 3);
  auto averaged = check_support::Average(folder, "R");
  ASSERT_EQ(averaged.status, 0) << averaged.err;
  std::string averages = folder.Read("R.TAV");
  std::string lf;
  for (char c : averages) {
    if (c != '\r') lf += c;
  }
  // Without any CR in the averages file the copy would be undamaged, and the checks below would
  // prove nothing.
  ASSERT_NE(lf, averages);
  folder.Write("R.TAV", lf);

  auto text = RunIn(folder, TRAVERSE_ARCHIVE_PATH, {"check", "."});
  EXPECT_EQ(text.status, 3) << text.out << text.err;
  EXPECT_EQ(text.out.rfind("R: warning\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\n  warning  the averages file has transfer damage ("),
            std::string::npos)
      << text.out;

  auto json = RunIn(folder, TRAVERSE_ARCHIVE_PATH, {"check", "--json", "."});
  EXPECT_EQ(json.status, 3) << json.err;
  std::vector<nlohmann::json> runs = JsonLines(json.out);
  ASSERT_EQ(runs.size(), 1u) << json.out;
  EXPECT_EQ(runs[0]["level"], "warning");
  // The loop passes over findings about other things, so this flag makes sure that the one sought
  // was there at all.
  bool damage = false;
  for (const nlohmann::json& finding : runs[0]["findings"]) {
    if (finding["what"].get<std::string>().find("transfer damage") == std::string::npos) continue;
    damage = true;
    EXPECT_EQ(finding["level"], "warning");
  }
  EXPECT_TRUE(damage) << json.out;
}

TEST(CheckVerb, JsonGivesOneObjectPerRun) {
  Folder folder;
  MakeRun(folder, "A", 4);
  MakeRun(folder, "B", 2);
  std::string description = folder.Read("B.DT1");
  std::size_t third = description.find('\n', description.find('\n') + 1) + 1;
  description.replace(third, 3, "1.5");
  folder.Write("B.DT1", description);

  auto result = RunIn(folder, TRAVERSE_ARCHIVE_PATH, {"check", "--json", "."});
  // The error in B sets the exit status, but A still gets its own object with level ok.
  EXPECT_EQ(result.status, 1) << result.err;
  std::vector<nlohmann::json> runs = JsonLines(result.out);
  ASSERT_EQ(runs.size(), 2u) << result.out;
  EXPECT_EQ(runs[0]["run"], "A");
  EXPECT_EQ(runs[0]["level"], "ok");
  EXPECT_EQ(runs[0]["description"]["point_count"], 4);
  // 0.00390625 is 1/256, which a double holds exactly, so comparing for equality is sound.
  EXPECT_EQ(runs[0]["description"]["count_factor"], 0.00390625);
  EXPECT_EQ(runs[0]["samples"]["points"].size(), 4u);
  for (const nlohmann::json& finding : runs[0]["findings"]) {
    EXPECT_EQ(finding["level"], "ok");
    EXPECT_TRUE(finding["what"].is_string());
  }
  EXPECT_EQ(runs[1]["run"], "B");
  EXPECT_EQ(runs[1]["level"], "error");
  bool fieldError = false;
  for (const nlohmann::json& finding : runs[1]["findings"]) {
    // Only findings about a field that cannot be read are checked here, and each of them must be
    // the one planted in B.
    if (!finding.contains("error")) continue;
    fieldError = true;
    EXPECT_EQ(finding["level"], "error");
    EXPECT_EQ(finding["line"], 3);
    EXPECT_EQ(finding["column"], 1);
    EXPECT_EQ(finding["error"], 6101);
    EXPECT_EQ(finding["text"], "1.5");
  }
  EXPECT_TRUE(fieldError) << result.out;
}

// File names are bytes: one that is not UTF-8 still gives valid JSON.
TEST(CheckVerb, JsonOfARunNamedInAnotherCharacterSet) {
  Folder folder;
  // The literal is split because e is a hexadecimal digit: written together, \xe1e would be read
  // as one escape.
  MakeRun(folder,
          "Gr\x94\xe1"
          "e",
          2);
  auto result = RunIn(folder, TRAVERSE_ARCHIVE_PATH, {"check", "--json", "."});
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<nlohmann::json> runs = JsonLines(result.out);
  ASSERT_EQ(runs.size(), 1u);
  // Each of the two bytes that are not UTF-8 becomes one U+FFFD, and the letters around them stay.
  EXPECT_EQ(runs[0]["run"], "Gr\ufffd\ufffde");
}

}  // namespace
