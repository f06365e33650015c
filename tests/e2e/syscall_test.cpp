// The system calls of real runs, traced with strace where it is present and can trace: the
// input files are opened for reading only, a sample file is mapped in windows and
// a sample pipe read in 1024-byte reads that never cross a record's end, and the averages file
// is written in 1024-byte pieces with the rest at its close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_runner.h"
#include "tests/e2e/run_fixtures.h"

namespace e2e {
namespace {

constexpr std::size_t RECORD_BYTES = 2048;
constexpr std::size_t BUFFER_BYTES = 1024;
constexpr std::size_t POINT_BYTES = 5 * RECORD_BYTES;
constexpr std::size_t CONSOLE_BUFFER_BYTES = 132;

// Why the traced tests cannot run here, or empty when they can.
std::string WhyStraceCannotRun() {
  if (HasRunner()) return "the program runs under a runner, whose own calls would be traced";
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return "strace is not installed";
  if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0) {
    return "strace is present but cannot trace processes here";
  }
  return {};
}

struct SystemCall {
  std::string name;  // openat, read, write or close
  int descriptor = -1;
  std::string path;       // what the descriptor refers to, as strace -y shows it; openat: the name
  std::string flags;      // openat: the open flags, such as O_RDONLY|O_CLOEXEC
  std::size_t asked = 0;  // read and write: the byte count asked for
  long long result = 0;
  std::size_t offset = 0;  // read and write: the file position before the call
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Lines such as `1234 read(3</tmp/x/R.DT2>, "\1\0"..., 1024) = 1024`; file positions are
// counted from the start of each descriptor's calls (the program never seeks these files).
std::vector<SystemCall> ParseTrace(const std::string& trace) {
  std::vector<SystemCall> calls;
  std::vector<std::pair<std::string, std::size_t>> positions;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.find_first_not_of("0123456789 ");
    if (at == std::string::npos) continue;
    line.erase(0, at);
    const std::size_t open = line.find('(');
    if (open == std::string::npos) continue;
    SystemCall call;
    call.name = line.substr(0, open);
    if (call.name == "openat") {
      const std::size_t nameStart = line.find('"', open);
      const std::size_t nameEnd = line.find('"', nameStart + 1);
      const std::size_t equals = line.rfind(" = ");
      if (nameEnd == std::string::npos || equals == std::string::npos) continue;
      call.path = line.substr(nameStart + 1, nameEnd - nameStart - 1);
      const std::size_t flagsStart = line.find_first_not_of(", ", nameEnd + 1);
      call.flags = line.substr(flagsStart, line.find_first_of(",)", flagsStart) - flagsStart);
      call.result = std::atoll(line.c_str() + equals + 3);
      calls.push_back(call);
      continue;
    }
    if (call.name != "read" && call.name != "write" && call.name != "close") continue;
    std::size_t cursor = open + 1;
    call.descriptor = std::atoi(line.c_str() + cursor);
    const std::size_t pathStart = line.find('<', cursor);
    const std::size_t pathEnd = line.find('>', pathStart);
    if (pathStart != std::string::npos && pathEnd != std::string::npos &&
        pathStart < line.find_first_of(",)", cursor)) {
      call.path = line.substr(pathStart + 1, pathEnd - pathStart - 1);
    }
    const std::size_t equals = line.rfind(" = ");
    if (equals == std::string::npos) continue;
    call.result = std::atoll(line.c_str() + equals + 3);
    if (call.name != "close") {
      const std::size_t close = line.rfind(')', equals);
      const std::size_t comma = line.rfind(", ", close);
      if (close == std::string::npos || comma == std::string::npos) continue;
      call.asked = static_cast<std::size_t>(std::atoll(line.c_str() + comma + 2));
      std::size_t* position = nullptr;
      for (auto& [path, value] : positions) {
        if (path == call.path) position = &value;
      }
      if (position == nullptr) position = &positions.emplace_back(call.path, 0).second;
      call.offset = *position;
      if (call.result > 0) *position += static_cast<std::size_t>(call.result);
    } else {
      for (auto& [path, value] : positions) {
        if (path == call.path) value = 0;
      }
    }
    calls.push_back(call);
  }
  return calls;
}

struct TracedRun {
  int status = -1;
  std::vector<SystemCall> calls;
};

// Runs the program on the three names, standard input from a file, under strace, with
// any further options of strace.
TracedRun RunTraced(const TemporaryDirectory& directory,
                    const std::string& answers = "R.DT1\nR.DT2\nR.TAV\n",
                    const std::string& straceOptions = "-e trace=openat,read,write,close") {
  directory.Write("answers", answers);
  const std::string where = directory.Path().string();
  // LeakSanitizer cannot work while the process is traced; the other sanitizers can.
  const std::string command = "cd '" + where +
                              "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                              "strace -f -y -qq " +
                              straceOptions + " -o trace '" + ProgramPath() +
                              "' <answers >output 2>errors";
  const int status = std::system(command.c_str());
  TracedRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.calls = ParseTrace(directory.Read("trace"));
  return run;
}

std::vector<SystemCall> CallsOn(const TracedRun& run, const std::string& name,
                                const std::string& file) {
  std::vector<SystemCall> selected;
  for (const SystemCall& call : run.calls) {
    if (call.name == name && (call.path == file || EndsWith(call.path, "/" + file))) {
      selected.push_back(call);
    }
  }
  return selected;
}

std::string SamplesOf(int points, std::size_t extraBytes) {
  std::vector<PointSamples> samples;
  for (int point = 0; point < points; ++point) {
    samples.push_back(ConstantPoint(100 + point, -20, 10000 + 200 * point + point * point + 3, 403,
                                    -2000 - 20 * point + 1));
  }
  return SampleBytes(samples) + std::string(extraBytes, '\x55');
}

void WriteRun(const TemporaryDirectory& directory, int points, const std::string& samples) {
  RunConstants constants;
  constants.uFactor = 0.001;
  constants.vFactor = 0.001;
  std::vector<double> positions;
  for (int point = 0; point < points; ++point) positions.push_back(0.001 * (point + 1));
  directory.Write("R.DT1", RunDescriptionText("Traced run", points, constants, positions));
  directory.Write("R.DT2", samples);
}

class SystemCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = WhyStraceCannotRun();
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

// Reads that a few large ones are at most: the program reads a file ahead in blocks far
// larger than its records.
constexpr std::size_t LARGE_READ = 64 * 1024;

struct Mapping {
  std::size_t length = 0;
  std::size_t offset = 0;
  std::string address;
};

// The mappings of one file in a trace of mmap and munmap, and the addresses unmapped.
void MappingsOf(const std::string& trace, const std::string& file, std::vector<Mapping>& mapped,
                std::vector<std::string>& unmapped) {
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("munmap(") != std::string::npos) {
      const std::size_t start = line.find("munmap(") + 7;
      unmapped.push_back(line.substr(start, line.find(',', start) - start));
      continue;
    }
    // 32-bit x86 maps with mmap2, whose offset strace shows in bytes as well.
    std::size_t call = line.find("mmap(");
    if (call == std::string::npos) call = line.find("mmap2(");
    if (call == std::string::npos || line.find("/" + file + ">") == std::string::npos) continue;
    Mapping mapping;
    const std::size_t lengthAt = line.find(", ", call) + 2;
    mapping.length = static_cast<std::size_t>(std::atoll(line.c_str() + lengthAt));
    const std::size_t close = line.rfind(')');
    mapping.offset = static_cast<std::size_t>(
        std::strtoull(line.c_str() + line.rfind(", ", close) + 2, nullptr, 0));
    mapping.address = line.substr(line.rfind(" = ") + 3);
    mapped.push_back(mapping);
  }
}

// What a window of the mapped sample file holds at most: 320 KiB and the page it starts in.
constexpr std::size_t WINDOW_BYTES = 320 * 1024;
constexpr std::size_t PAGE_BYTES = 4096;

TEST_F(SystemCalls, SampleFileIsMappedInWindowsThatAreReleasedAndNeverRead) {
  for (int points : {2, 12, 30, 60}) {
    SCOPED_TRACE(std::to_string(points) + " points");
    TemporaryDirectory directory;
    const std::size_t needed = static_cast<std::size_t>(points) * POINT_BYTES;
    WriteRun(directory, points, SamplesOf(points, 1000));
    const TracedRun run =
        RunTraced(directory, "R.DT1\nR.DT2\nR.TAV\n", "-e trace=openat,read,write,close,%memory");
    ASSERT_EQ(run.status, 0) << directory.Read("errors");

    EXPECT_TRUE(CallsOn(run, "read", "R.DT2").empty());
    std::vector<Mapping> mapped;
    std::vector<std::string> unmapped;
    MappingsOf(directory.Read("trace"), "R.DT2", mapped, unmapped);
    ASSERT_FALSE(mapped.empty());
    // The windows follow one another over the points asked for, each released again.
    std::size_t covered = 0;
    for (const Mapping& mapping : mapped) {
      EXPECT_LE(mapping.length, WINDOW_BYTES + PAGE_BYTES);
      EXPECT_EQ(mapping.offset % PAGE_BYTES, 0U);
      EXPECT_LE(mapping.offset, covered);
      EXPECT_GT(mapping.offset + mapping.length, covered);
      covered = mapping.offset + mapping.length;
      EXPECT_NE(std::find(unmapped.begin(), unmapped.end(), mapping.address), unmapped.end())
          << "the window at " << mapping.offset << " is never released";
    }
    EXPECT_EQ(covered, needed);
    EXPECT_EQ(mapped.size(), (needed + WINDOW_BYTES - 1) / WINDOW_BYTES);
    EXPECT_TRUE(CallsOn(run, "write", "R.DT2").empty());
    EXPECT_TRUE(CallsOn(run, "write", "R.DT1").empty());
    for (const SystemCall& read : CallsOn(run, "read", "R.DT1")) {
      EXPECT_EQ(read.asked, BUFFER_BYTES);
    }
    for (const SystemCall& call : run.calls) {
      if (call.name == "read" && call.descriptor == 0) {
        EXPECT_EQ(call.asked, CONSOLE_BUFFER_BYTES) << "console input reads a line buffer";
      }
    }
  }
}

TEST_F(SystemCalls, SamplePipeIsReadRecordByRecordInHalfRecordReads) {
  // A pipe cannot be read ahead of the records asked for: what the program does not need
  // stays in it for the writer's next reader.
  for (int points : {2, 12}) {
    SCOPED_TRACE(std::to_string(points) + " points");
    TemporaryDirectory directory;
    const std::string samples = SamplesOf(points, 1000);
    WriteRun(directory, points, "");
    std::filesystem::remove(directory.Path() / "R.DT2");
    const std::string fifo = (directory.Path() / "R.DT2").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The program stops reading before the end: the last write then fails, not the test.
    signal(SIGPIPE, SIG_IGN);
    std::thread feeder([&] {
      const int writer = open(fifo.c_str(), O_WRONLY);
      if (writer < 0) return;
      for (std::size_t done = 0; done < samples.size();) {
        const ssize_t put = write(writer, samples.data() + done, samples.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      close(writer);
    });
    const TracedRun run = RunTraced(directory);
    feeder.join();
    ASSERT_EQ(run.status, 0) << directory.Read("errors");

    const std::vector<SystemCall> reads = CallsOn(run, "read", "R.DT2");
    ASSERT_EQ(reads.size(), static_cast<std::size_t>(points) * 10);
    for (const SystemCall& read : reads) {
      EXPECT_EQ(read.asked, BUFFER_BYTES) << "at " << read.offset;
      EXPECT_EQ(read.result, static_cast<long long>(BUFFER_BYTES)) << "at " << read.offset;
      EXPECT_LE(read.offset % RECORD_BYTES + read.asked, RECORD_BYTES)
          << "the read at " << read.offset << " crosses the end of its record";
    }
    // The 1000 bytes after the last point are never read.
    EXPECT_EQ(reads.back().offset + BUFFER_BYTES, static_cast<std::size_t>(points) * POINT_BYTES);
  }
}

bool HasFlag(const std::string& flags, const std::string& flag) {
  return ("|" + flags + "|").find("|" + flag + "|") != std::string::npos;
}

TEST_F(SystemCalls, InputFilesAreOpenedForReadingOnly) {
  TemporaryDirectory directory;
  WriteRun(directory, 2, SamplesOf(2, 0));
  const TracedRun run = RunTraced(directory);
  ASSERT_EQ(run.status, 0) << directory.Read("errors");
  for (const char* input : {"R.DT1", "R.DT2"}) {
    SCOPED_TRACE(input);
    const std::vector<SystemCall> opens = CallsOn(run, "openat", input);
    ASSERT_EQ(opens.size(), 1U) << "one successful try";
    EXPECT_TRUE(HasFlag(opens[0].flags, "O_RDONLY")) << opens[0].flags;
    EXPECT_FALSE(HasFlag(opens[0].flags, "O_RDWR")) << opens[0].flags;
    EXPECT_FALSE(HasFlag(opens[0].flags, "O_WRONLY")) << opens[0].flags;
    EXPECT_GE(opens[0].result, 0);
  }
  // The averages file is created as before, for reading and writing.
  const std::vector<SystemCall> created = CallsOn(run, "openat", "R.TAV");
  ASSERT_EQ(created.size(), 1U);
  EXPECT_TRUE(HasFlag(created[0].flags, "O_RDWR")) << created[0].flags;
  EXPECT_TRUE(HasFlag(created[0].flags, "O_CREAT")) << created[0].flags;
  EXPECT_TRUE(HasFlag(created[0].flags, "O_EXCL")) << created[0].flags;
}

TEST_F(SystemCalls, DeviceNamesOpenTheirOwnDevices) {
  // Only the opens of the two devices are traced, and each is made to fail, so that no
  // real port or printer is ever touched: the run ends at the open of the averages file.
  const std::string PRINTER = "/dev/lp0";
  const std::string PORT = "/dev/ttyS0";
  const std::string tracing =
      "-P " + PRINTER + " -P " + PORT + " -e trace=openat -e inject=openat:error=ENOENT";
  struct Case {
    const char* name;
    const std::string& device;
  };
  const Case cases[] = {{"PRN", PRINTER}, {"LPT1", PRINTER}, {"AUX", PORT}, {"COM1", PORT}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TemporaryDirectory directory;
    WriteRun(directory, 2, SamplesOf(2, 0));
    const TracedRun run =
        RunTraced(directory, "R.DT1\nR.DT2\n" + std::string(test.name) + "\n", tracing);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(directory.Read("errors"), ErrorReport("F6416", "OPEN", test.name, "file not found"));
    ASSERT_EQ(run.calls.size(), 1U);
    EXPECT_EQ(run.calls[0].path, test.device);
  }
}

TEST_F(SystemCalls, AveragesFileIsWrittenInBufferPiecesAndTheRestAtItsClose) {
  for (int points : {2, 12, 30}) {
    SCOPED_TRACE(std::to_string(points) + " points");
    TemporaryDirectory directory;
    WriteRun(directory, points, SamplesOf(points, 0));
    const TracedRun run = RunTraced(directory);
    ASSERT_EQ(run.status, 0) << directory.Read("errors");
    const std::size_t fileBytes = directory.Read("R.TAV").size();
    ASSERT_GT(fileBytes, 0U);

    std::vector<std::size_t> expected(fileBytes / BUFFER_BYTES, BUFFER_BYTES);
    if (fileBytes % BUFFER_BYTES != 0) expected.push_back(fileBytes % BUFFER_BYTES);
    std::vector<std::size_t> written;
    for (const SystemCall& write : CallsOn(run, "write", "R.TAV")) {
      EXPECT_EQ(write.result, static_cast<long long>(write.asked));
      written.push_back(write.asked);
    }
    EXPECT_EQ(written, expected);

    // The last piece goes out when the unit is closed: the close follows it directly.
    std::size_t lastWrite = run.calls.size();
    std::size_t close = run.calls.size();
    for (std::size_t index = 0; index < run.calls.size(); ++index) {
      if (!EndsWith(run.calls[index].path, "/R.TAV")) continue;
      if (run.calls[index].name == "write") lastWrite = index;
      if (run.calls[index].name == "close") close = index;
    }
    ASSERT_LT(lastWrite, run.calls.size());
    EXPECT_EQ(close, lastWrite + 1);
  }
}

TEST_F(SystemCalls, ShortSampleFileEndsTheRunAtItsEnd) {
  // One point, but the file ends 904 bytes into its third record: one read takes the whole
  // file, the next finds its end, and the run ends there before the averages file is made.
  TemporaryDirectory directory;
  WriteRun(directory, 1, SamplesOf(1, 0).substr(0, 5000));
  const TracedRun run = RunTraced(directory);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(directory.Read("errors"),
            ErrorReport("F6501", "READ", "R.DT2", "end of file encountered"));
  const std::vector<SystemCall> reads = CallsOn(run, "read", "R.DT2");
  ASSERT_GE(reads.size(), 2U);
  EXPECT_EQ(reads[0].offset, 0U);
  EXPECT_GE(reads[0].asked, LARGE_READ);
  EXPECT_EQ(reads[0].result, 5000);
  for (std::size_t index = 1; index < reads.size(); ++index) {
    EXPECT_EQ(reads[index].offset, 5000U);
    EXPECT_EQ(reads[index].result, 0);
  }
  EXPECT_FALSE(directory.Exists("R.TAV"));
}

}  // namespace
}  // namespace e2e
