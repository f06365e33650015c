// Whole runs on the fake platform with the sample file mapped instead of read: whatever
// happens to the file or the mapping, the run writes what it writes when it reads the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "averaging/driver.h"
#include "recordio/recordio.h"
#include "tests/support/fake_run.h"
#include "tests/support/run_description_text.h"

namespace averaging {
namespace {

using fake::Operation;
using fake::System;
using platform::Failure;

// 90 points take three windows of the mapping: 32, 32 and 26 points.
constexpr int POINTS = 90;
constexpr std::size_t POINT_BYTES = 5 * 2048;
constexpr std::size_t WINDOW_POINTS = 32;
constexpr std::size_t WINDOW_BYTES = WINDOW_POINTS * POINT_BYTES;
const std::string NAMES = "R.DT1\nR.DT2\nR.TAV\n";

std::string RunDescriptionText(int points, const char* countFactor) {
  return fake::RunDescriptionText("mapped samples\r\nTraverse read from a mapping\r\n", points,
                                  countFactor);
}

void Append(std::string& bytes, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
}

// Every point and every sample differs, so that a point taken from the wrong place shows.
std::string SampleBytes(int points) {
  std::string bytes;
  for (int point = 0; point < points; ++point) {
    for (int block = 0; block < 5; ++block) {
      for (int sample = 0; sample < 512; ++sample) {
        Append(bytes, (point + 1) * 37 + block * 1000 + sample * (block + 1) - 300);
      }
    }
  }
  return bytes;
}

struct Outcome {
  int status = 0;
  std::string output;
  std::string errors;
  std::string averages;
  bool averagesMade = false;
};

class MappedSamplesTest : public fake::FakeRun {
 protected:
  // A run on samples, mapped where mappable; changes what the fake system does first.
  Outcome Run(
      const std::string& samples, bool mappable, const std::function<void()>& arrange = [] {},
      const std::string& runDescription = RunDescriptionText(POINTS, "1.0000")) {
    fake::InstallFakePlatform();
    AddFile("R.DT1", runDescription);
    AddFile("R.DT2", samples);
    System().files["R.DT2"].mappable = mappable;
    System().standardInput = NAMES;
    arrange();
    Outcome outcome;
    outcome.status = fake::RunUntilExit([] {
      recordio::SetUpConsoleUnit();
      RunAveraging();
    });
    outcome.output = System().standardOutput;
    outcome.errors = System().standardError;
    outcome.averagesMade = System().files.count("R.TAV") != 0;
    if (outcome.averagesMade) outcome.averages = FileBytes("R.TAV");
    EXPECT_TRUE(System().mappings.empty()) << "a mapping was left behind";
    return outcome;
  }
  static void ExpectSame(const Outcome& mapped, const Outcome& read) {
    EXPECT_EQ(mapped.status, read.status);
    EXPECT_EQ(mapped.output, read.output);
    EXPECT_EQ(mapped.errors, read.errors);
    EXPECT_EQ(mapped.averagesMade, read.averagesMade);
    EXPECT_EQ(mapped.averages, read.averages);
  }
  // Shortens the sample file to length as the mapping with the given number is made.
  static void ShrinkAtMapping(int mapping, std::size_t length) {
    auto made = std::make_shared<int>(0);
    System().onMapped = [=](const fake::Call&) {
      if (++*made == mapping) System().files["R.DT2"].bytes.resize(length);
    };
  }
  static std::vector<std::size_t> OffsetsOf(Operation operation) {
    std::vector<std::size_t> offsets;
    for (const fake::Call& call : fake::CallsOf(operation, "R.DT2")) offsets.push_back(call.offset);
    return offsets;
  }

  const std::string samples_ = SampleBytes(POINTS);
};

TEST_F(MappedSamplesTest, WholeFileIsTakenInWindowsWithoutAReadAndWritesTheSameAverages) {
  const Outcome read = Run(samples_ + "extra", false);
  ASSERT_EQ(read.status, 0) << read.errors;
  const Outcome mapped = Run(samples_ + "extra", true);
  ExpectSame(mapped, read);
  EXPECT_EQ(OffsetsOf(Operation::MAP),
            (std::vector<std::size_t>{0, WINDOW_BYTES, 2 * WINDOW_BYTES}));
  EXPECT_TRUE(fake::CallsOf(Operation::READ, "R.DT2").empty());
  EXPECT_TRUE(fake::CallsOf(Operation::MOVE_TO, "R.DT2").empty());
}

TEST_F(MappedSamplesTest, FilesThatEndEarlyEndTheRunWhereReadingDoes) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t readFrom;  // where reading takes over from the mapping
  };
  const Case cases[] = {
      {"inside the last point", 89 * POINT_BYTES + 3000, 89 * POINT_BYTES},
      {"at the end of a window", 2 * WINDOW_BYTES, 2 * WINDOW_BYTES},
      {"inside the first point", 100, 0},
      {"empty", 0, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string samples = samples_.substr(0, test.length);
    const Outcome read = Run(samples, false);
    EXPECT_EQ(read.status, 1);
    const Outcome mapped = Run(samples, true);
    ExpectSame(mapped, read);
    const std::vector<std::size_t> reads = OffsetsOf(Operation::READ);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), test.readFrom);
  }
}

TEST_F(MappedSamplesTest, AFileShortenedWhileMappedIsReadFromWhereTheLastWholeWindowEnded) {
  struct Case {
    const char* name;
    int mapping;         // the file shrinks as this mapping is made
    std::size_t length;  // to this length
    std::size_t readFrom;
  };
  const Case cases[] = {
      // Inside the last page of the window: the mapping shows zeros there, not a fault.
      {"inside the last page of the last window", 3, 2 * WINDOW_BYTES + 26 * POINT_BYTES - 100,
       2 * WINDOW_BYTES},
      // Pages past the end fault.
      {"inside the second window", 2, WINDOW_BYTES + 7 * POINT_BYTES + 1234, WINDOW_BYTES},
      {"to the start of the second window", 2, WINDOW_BYTES, WINDOW_BYTES},
      {"inside the first window", 1, 3 * POINT_BYTES + 10, 0},
      // The last window was sized by the length seen after the second.
      {"between the second and the last window", 3, 2 * WINDOW_BYTES + 5 * POINT_BYTES + 8,
       2 * WINDOW_BYTES},
      {"to nothing, after two windows", 3, 0, 2 * WINDOW_BYTES},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Reading finds the file as it is after the change; what came before is the same in both.
    const std::size_t kept = std::max(test.length, test.readFrom);
    const Outcome read = Run(samples_.substr(0, kept), false);
    const Outcome mapped = Run(samples_, true, [&] { ShrinkAtMapping(test.mapping, test.length); });
    EXPECT_EQ(read.status, 1);
    ExpectSame(mapped, read);
    EXPECT_EQ(fake::CallsOf(Operation::MAP, "R.DT2").size(),
              static_cast<std::size_t>(test.mapping));
    const std::vector<std::size_t> reads = OffsetsOf(Operation::READ);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), test.readFrom);
    EXPECT_EQ(OffsetsOf(Operation::MOVE_TO).size(), test.readFrom == 0 ? 0U : 1U);
  }
}

TEST_F(MappedSamplesTest, AMappingThatFailsOrFaultsIsReadInstead) {
  struct Case {
    const char* name;
    Operation operation;
    int occurrence;
    std::size_t readFrom;
  };
  const Case cases[] = {
      {"the first mapping fails", Operation::MAP, 1, 0},
      {"the last mapping fails", Operation::MAP, 3, 2 * WINDOW_BYTES},
      // A fault with the file unchanged: the window is read again, its points counted once.
      {"the second window faults", Operation::GUARDED_RUN, 2, WINDOW_BYTES},
  };
  const Outcome read = Run(samples_, false);
  ASSERT_EQ(read.status, 0) << read.errors;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Outcome mapped = Run(samples_, true, [&] {
      System().failures.push_back({test.operation, test.occurrence, Failure::OTHER, {}});
    });
    ExpectSame(mapped, read);
    const std::vector<std::size_t> reads = OffsetsOf(Operation::READ);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), test.readFrom);
    EXPECT_EQ(fake::CallsOf(Operation::MAP, "R.DT2").size(),
              static_cast<std::size_t>(test.occurrence));
  }
}

TEST_F(MappedSamplesTest, AFileThatCannotBePositionedForReadingIsARefusedRead) {
  const Outcome mapped = Run(samples_, true, [] {
    System().failures.push_back({Operation::MAP, 2, Failure::OTHER, {}});
    System().failures.push_back({Operation::MOVE_TO, 1, Failure::OTHER, {}});
  });
  EXPECT_EQ(mapped.status, 1);
  EXPECT_EQ(
      mapped.errors,
      "\r\nrun-time error F6500: READ(R.DT2)\r\n- file not open for reading or file locked\r\n");
  EXPECT_FALSE(mapped.averagesMade);
  EXPECT_TRUE(fake::CallsOf(Operation::READ, "R.DT2").empty());
}

TEST_F(MappedSamplesTest, AnOverflowInAWindowEndsTheRunAtItsPoint) {
  // Only point 40 has a second-order term: with this count factor its u'u' overflows.
  std::string samples(POINTS * POINT_BYTES, '\0');
  samples[40 * POINT_BYTES + 2 * 2048] = 1;
  const std::string description = RunDescriptionText(POINTS, "1.0000E+30");
  const Outcome read = Run(
      samples, false, [] {}, description);
  EXPECT_EQ(read.status, 132);
  EXPECT_NE(read.errors.find("M6104"), std::string::npos) << read.errors;
  ExpectSame(Run(
                 samples, true, [] {}, description),
             read);
  // Past the overflow nothing is read, as when reading.
  ExpectSame(Run(
                 samples.substr(0, 41 * POINT_BYTES), true, [] {}, description),
             read);
}

TEST_F(MappedSamplesTest, APipeIsNeverMapped) {
  const Outcome read = Run(samples_, false, [] { System().files["R.DT2"].regular = false; });
  const Outcome mapped = Run(samples_, true, [] { System().files["R.DT2"].regular = false; });
  ExpectSame(mapped, read);
  EXPECT_TRUE(fake::CallsOf(Operation::MAP).empty());
  EXPECT_EQ(fake::CallsOf(Operation::READ, "R.DT2").size(), 10U * POINTS);
}

}  // namespace
}  // namespace averaging
