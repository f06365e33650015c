// The real program against failing or unusual streams and files: a full or closed
// standard output, read-only inputs, an unwritable directory and a FIFO as sample file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/e2e/program_runner.h"
#include "tests/e2e/run_fixtures.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string NAMES = "R.DT1\nR.DT2\nR.TAV\n";

std::string RunDescription() {
  RunConstants constants;
  constants.uFactor = 0.001;
  constants.vFactor = 0.002;
  return RunDescriptionText("Fault run", 2, constants, {0.001, 0.002});
}

std::string Samples() {
  return SampleBytes({ConstantPoint(1200, -40, 1200 * 1200 + 9, 1600 + 4, -48000 + 1),
                      ConstantPoint(-300, 70, 90000 + 16, 4900 + 25, -21000 - 2)});
}

void WriteRun(const TemporaryDirectory& directory) {
  directory.Write("R.DT1", RunDescription());
  directory.Write("R.DT2", Samples());
}

// What the undisturbed run writes into its averages file.
std::string CleanAverages() {
  TemporaryDirectory directory;
  WriteRun(directory);
  RunResult run = RunRedirected(directory, NAMES);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardError, "");
  return directory.Read("R.TAV");
}

fs::perms PermissionsOf(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

TEST(FaultEndToEnd, FullStandardOutputIsReportedAsNoSpace) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TemporaryDirectory directory;
  WriteRun(directory);
  RunResult run = RunWithOutputTo(directory, NAMES, "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardError, ErrorReport("F6422", "WRITE", "CON", "no space left on device"));
  // The first prompt could not be shown, so nothing was opened or created.
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"R.DT1", "R.DT2"}));
}

TEST(FaultEndToEnd, ClosedStandardOutputPipeIsAReportedWriteFailureNotASignal) {
  TemporaryDirectory directory;
  WriteRun(directory);
  RunResult run = RunRedirected(directory, NAMES, {}, InputKind::CLOSED_OUTPUT);
  // A death by SIGPIPE would show as 1000 + 13.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardError,
            ErrorReport("F6421", "WRITE", "CON", "file read-only or locked against writing"));
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"R.DT1", "R.DT2"}));
}

TEST(FaultEndToEnd, ReadOnlyInputFilesAreReadNormally) {
  // Input files are opened for reading first, so their permissions never matter here;
  // the fallbacks of the open are shown on the fake platform by OpenUnitTest.
  const std::string expected = CleanAverages();
  TemporaryDirectory directory;
  WriteRun(directory);
  for (const char* name : {"R.DT1", "R.DT2"}) {
    fs::permissions(directory.Path() / name,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  RunResult run = RunRedirected(directory, NAMES);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardOutput, RedirectedCompletion());
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(directory.Read("R.TAV"), expected);
  EXPECT_EQ(directory.Read("R.DT1"), RunDescription());
  EXPECT_EQ(directory.Read("R.DT2"), Samples());
  for (const char* name : {"R.DT1", "R.DT2"}) {
    EXPECT_EQ(PermissionsOf(directory.Path() / name), static_cast<fs::perms>(0444)) << name;
  }
}

TEST(FaultEndToEnd, AveragesFileInAReadOnlyDirectoryIs6414) {
  // Run by root, the program drops to an unprivileged user for this run; the fake
  // platform's twin is the ACCESS_DENIED case of FaultInjectionTest.EveryOpenFailureOfEachFile.
  TemporaryDirectory directory;
  WriteRun(directory);
  const fs::path locked = directory.Path() / "ro";
  fs::create_directory(locked);
  const std::string whyNot = PrepareUnprivilegedRun(directory);
  if (!whyNot.empty()) GTEST_SKIP() << "no unprivileged run: " << whyNot;
  fs::permissions(locked, static_cast<fs::perms>(0555));
  RunResult run = RunRedirected(directory, "R.DT1\nR.DT2\nro/R.TAV\n", {}, InputKind::FILE,
                                RunAs::UNPRIVILEGED);
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardOutput, std::string(REDIRECTED_PROMPTS) + "\r\n");
  EXPECT_EQ(run.standardError, ErrorReport("F6414", "OPEN", "ro/R.TAV", "access not allowed"));
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST(FaultEndToEnd, FifoAsSampleFile) {
  if (HasRunner()) GTEST_SKIP() << "FIFOs are a property of this system, not of a runner's";
  // The records arrive through a pipe, all at once or in pieces smaller than a refill;
  // each read must still take exactly one record.
  const std::string expected = CleanAverages();
  const std::string samples = Samples();
  for (std::size_t piece : {samples.size(), std::size_t{700}}) {
    SCOPED_TRACE(piece);
    TemporaryDirectory directory;
    directory.Write("R.DT1", RunDescription());
    const fs::path fifo = directory.Path() / "S.DT2";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, the FIFO keeps its bytes until the program has
    // opened it; all of them fit into the pipe's buffer, so no write ever blocks.
    const int holder = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    std::thread feeder([&] {
      for (std::size_t offset = 0; offset < samples.size(); offset += piece) {
        const std::size_t count = std::min(piece, samples.size() - offset);
        if (write(holder, samples.data() + offset, count) != static_cast<ssize_t>(count)) return;
        if (piece < samples.size()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    RunResult run = RunRedirected(directory, "R.DT1\nS.DT2\nS.TAV\n");
    feeder.join();
    close(holder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(directory.Read("S.TAV"), expected);
  }
}

TEST(FaultEndToEnd, FifoWhoseWriterStopsEarlyEndsWithEndOfFile) {
  if (HasRunner()) GTEST_SKIP() << "FIFOs are a property of this system, not of a runner's";
  // The program must not hold the FIFO open for writing itself, or it would wait forever.
  const std::string samples = Samples();
  TemporaryDirectory directory;
  directory.Write("R.DT1", RunDescription());
  const fs::path fifo = directory.Path() / "S.DT2";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread feeder([&] {
    const int writer = open(fifo.c_str(), O_WRONLY);
    if (writer < 0) return;
    const std::size_t part = 3000;
    if (write(writer, samples.data(), part) != static_cast<ssize_t>(part)) {
      // The program gave up reading; nothing more to do.
    }
    close(writer);
  });
  RunResult run = RunRedirected(directory, "R.DT1\nS.DT2\nS.TAV\n");
  feeder.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardError, ErrorReport("F6501", "READ", "S.DT2", "end of file encountered"));
  EXPECT_FALSE(directory.Exists("S.TAV"));
}

}  // namespace
}  // namespace e2e
