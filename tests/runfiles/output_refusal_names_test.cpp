// The names an output may not take, on real directories: the run files' extensions however
// short the name, and the same name in one directory reached by two paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runfiles/output_refusal.h"
#include "tests/support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

TEST(OutputRefusal, AnExtensionAloneIsARunFilesName) {
  for (const char* name : {".TAV", ".dt1", "x/.Dt2"}) {
    EXPECT_EQ(runfiles::OutputRefusal(name, {}),
              "a name ending in .DT1, .DT2 or .TAV is kept for the files of runs")
        << name;
  }
  EXPECT_EQ(runfiles::OutputRefusal("TAV", {}), std::nullopt);
}

TEST(OutputRefusal, OneDirectoryByTwoPathsHoldsOneName) {
  test_support::TemporaryDirectory directory;
  fs::create_directory(directory / "real");
  fs::create_directory_symlink("real", directory / "link");
  const std::string input = directory / "real/List.txt";
  EXPECT_EQ(runfiles::OutputRefusal(directory / "link/LIST.TXT", {input}),
            "it is " + input + ", which this command reads");
  fs::create_directory(directory / "other");
  EXPECT_EQ(runfiles::OutputRefusal(directory / "other/LIST.TXT", {input}), std::nullopt);
}

}  // namespace
