// --shard K/N on real archives: the parts are disjoint, together they are the whole, and a
// run's part depends only on its path inside the archive, not on where the archive is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "archive_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace archive_test;

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Twenty runs in two directories: identical, damaged and missing averages files.
void MakeArchive(const fs::path& archive) {
  for (int i = 0; i < 20; ++i) {
    fs::path directory = archive / (i % 2 == 0 ? "2019" : "2020");
    fs::create_directories(directory);
    std::string stem = "RUN" + std::to_string(i);
    MakeRun(directory, stem + ".DT1", stem + ".DT2", 2 + i % 3);
    if (i % 5 == 4) continue;
    std::string averages =
        archive_test::AveragesOf(directory / (stem + ".DT1"), directory / (stem + ".DT2"));
    if (i % 5 == 3) averages.resize(averages.size() - 30);
    WriteBytes(directory / (stem + ".TAV"), averages);
  }
}

TEST(Shards, TheJsonLinesOfAllPartsAreThoseOfTheWholeRun) {
  ScratchDirectory directory;
  const fs::path& dir = directory.Path();
  MakeArchive(dir / "archive");
  for (const std::vector<std::string>& verb : {std::vector<std::string>{"verify", "--json"},
                                               std::vector<std::string>{"check", "--json"}}) {
    std::vector<std::string> words = verb;
    words.insert(words.end(), {"-r", "archive"});
    ToolResult whole = RunTool(words, dir);
    std::vector<std::string> expected = SortedLines(whole.output);
    // Every stored file has its line (runs without one may too).
    ASSERT_GE(expected.size(), 16U) << whole.errors;
    for (unsigned parts : {1u, 3u, 7u}) {
      SCOPED_TRACE(verb[0] + " in " + std::to_string(parts) + " parts");
      std::string joined;
      for (unsigned part = 1; part <= parts; ++part) {
        std::vector<std::string> partWords = words;
        partWords.insert(partWords.begin() + 1,
                         {"--shard", std::to_string(part) + "/" + std::to_string(parts)});
        ToolResult result = RunTool(partWords, dir);
        // Every part is a real share: none takes the whole archive when there are several.
        if (parts > 1) {
          EXPECT_LT(SortedLines(result.output).size(), expected.size());
        }
        joined += result.output;
      }
      EXPECT_EQ(SortedLines(joined), expected);
    }
  }
}

// The same part of the same archive, named by a relative and by an absolute path and
// copied elsewhere, holds the same runs.
TEST(Shards, ARunsPartFollowsItsPathInsideTheArchive) {
  ScratchDirectory directory;
  ScratchDirectory elsewhere;
  const fs::path& dir = directory.Path();
  MakeArchive(dir / "archive");
  fs::copy(dir / "archive", elsewhere.Path() / "moved", fs::copy_options::recursive);
  auto runsOf = [](const ToolResult& result, const std::string& prefix) {
    std::vector<std::string> names;
    for (const std::string& line : SortedLines(result.output)) {
      std::size_t colon = line.find(':');
      if (colon == std::string::npos || line.compare(0, prefix.size(), prefix) != 0) continue;
      names.push_back(line.substr(prefix.size(), colon - prefix.size()));
    }
    return names;
  };
  std::vector<std::string> relative =
      runsOf(RunTool({"verify", "--shard", "2/3", "-r", "archive"}, dir), "archive/");
  std::vector<std::string> absolute =
      runsOf(RunTool({"verify", "--shard", "2/3", "-r", (dir / "archive").string()}, dir),
             (dir / "archive").string() + "/");
  std::vector<std::string> moved =
      runsOf(RunTool({"verify", "--shard", "2/3", "-r", "moved"}, elsewhere.Path()), "moved/");
  EXPECT_FALSE(relative.empty());
  EXPECT_EQ(absolute, relative);
  EXPECT_EQ(moved, relative);
}

// The parts of a shard share a directory's lock: a second part does not wait for the first,
// while an average of the whole still does. The first part's first run holds it at work,
// lock taken, until both have been tried.
TEST(Shards, ThePartsOfAShardAverageOneDirectoryAtOnce) {
  ScratchDirectory directory;
  ScratchDirectory outputs;
  const fs::path& dir = directory.Path();
  for (int i = 0; i < 6; ++i) {
    MakeRun(dir, "R" + std::to_string(i) + ".DT1", "R" + std::to_string(i) + ".DT2", 2);
  }
  const fs::path started = outputs.Path() / "started";
  const fs::path release = outputs.Path() / "release";
  fs::path held = archive_test::WriteWrapper(
      outputs.Path() / "held", "touch '" + started.string() + "'\nwhile [ ! -e '" +
                                   release.string() +
                                   "' ]; do sleep 0.01; done\nexec \"$TRAVERSE_AVERAGE\" \"$@\"");
  pid_t first = archive_test::StartTool(
      {"average", "-j", "1", "--shard", "1/2", "--program", held.string(), "."}, dir,
      outputs.Path());
  EXPECT_TRUE(Eventually([&] { return fs::exists(started); }, std::chrono::seconds(60)))
      << "the first part never ran its program";
  if (fs::exists(started)) {
    ToolResult whole = RunTool({"average", "--no-wait", "."}, dir);
    EXPECT_EQ(whole.status, 4) << whole.output << whole.errors;
    ToolResult second = RunTool({"average", "--no-wait", "--shard", "2/2", "."}, dir);
    EXPECT_EQ(second.status, 0) << second.errors;
  }
  WriteBytes(release, "");
  EXPECT_EQ(archive_test::WaitForTool(first), 0);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::exists(dir / ("R" + std::to_string(i) + ".TAV")));
}

TEST(Shards, AWrongShardIsAUsageError) {
  ScratchDirectory directory;
  MakeRun(directory.Path(), "R.DT1", "R.DT2", 2);
  for (const char* shard : {"0/3", "4/3", "1/0", "3", "1/", "/2", "-1/2", "1/2x", "a/b"}) {
    ToolResult result = RunTool({"check", "--shard", shard, "."}, directory.Path());
    EXPECT_EQ(result.status, 2) << shard;
  }
  // One part of one: the whole.
  EXPECT_EQ(RunTool({"check", "--shard", "1/1", "."}, directory.Path()).output,
            RunTool({"check", "."}, directory.Path()).output);
}

}  // namespace
