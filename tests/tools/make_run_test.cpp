// Tests of make-run and of the bundled example run: reproducible bytes, exact sums, the
// generator's predictions checked by decoding its files, and the program's table against them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int SAMPLES = 512;
constexpr std::size_t POINT_BYTES = 5 * SAMPLES * 4;
constexpr int EXAMPLE_POINTS = 12;

struct CommandResult {
  int status = -1;
  std::string output;
  std::string errors;
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

fs::path MakeScratchDirectory() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  const fs::path dir = fs::temp_directory_path() /
                       ("make-run-test-" + name + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  return dir;
}

// A fresh directory of its own for every test, since ctest runs them side by side; it is
// removed at the end of the test unless the test failed.
struct ScratchDirectory {
  fs::path path = MakeScratchDirectory();
  ScratchDirectory() = default;
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    if (!testing::Test::HasFailure()) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    } else {
      std::cerr << "files of the failed test kept in " << path << '\n';
    }
  }
};

// Runs a shell command in dir, capturing its output, error output and exit status.
CommandResult RunIn(const fs::path& dir, const std::string& command) {
  const std::string full =
      "cd '" + dir.string() + "' && " + command + " > command.out 2> command.err";
  const int raw = std::system(full.c_str());
  CommandResult result;
#if defined(_WIN32)
  result.status = raw;
#else
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  result.output = ReadBytes(dir / "command.out");
  result.errors = ReadBytes(dir / "command.err");
  return result;
}

CommandResult MakeRun(const fs::path& dir, const std::string& arguments) {
  return RunIn(dir, std::string("'") + MAKE_RUN_PATH + "' " + arguments);
}

// Splits a text file into lines, insisting that every line ends with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: '" << text.substr(start) << "'";
      break;
    }
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
        << "stray line end in '" << line << "'";
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// A real field of the run description, written with its decimal point so that no implied
// decimals apply; returned as the program stores it, in single precision.
double DescriptionReal(const std::string& field) {
  EXPECT_NE(field.find('.'), std::string::npos)
      << "field without a decimal point: '" << field << "'";
  char* end = nullptr;
  const double value = std::strtod(field.c_str(), &end);
  EXPECT_EQ(std::string(end).find_first_not_of(' '), std::string::npos) << "'" << field << "'";
  return static_cast<double>(static_cast<float>(value));
}

struct DecodedRun {
  std::string title;
  int pointCount = 0;
  double uOffset = 0, vOffset = 0, uFactor = 0, vFactor = 0, countFactor = 0, frequency = 0;
  std::vector<double> positionsMetres;
  std::vector<std::array<std::vector<std::int32_t>, 5>> points;
};

// Reads the run description column by column as its layout fixes them.
void DecodeDescription(const std::string& text, DecodedRun& run) {
  const std::vector<std::string> lines = CrLfLines(text);
  ASSERT_GE(lines.size(), 4U);
  ASSERT_EQ(lines[1].size(), 80U) << "title line";
  run.title = lines[1];
  ASSERT_EQ(lines[2].size(), 3U + 6 * 11) << "count and constants line";
  run.pointCount = std::stoi(lines[2].substr(0, 3));
  std::array<double*, 6> constants = {&run.uOffset, &run.vOffset,     &run.uFactor,
                                      &run.vFactor, &run.countFactor, &run.frequency};
  for (std::size_t k = 0; k < constants.size(); ++k) {
    *constants[k] = DescriptionReal(lines[2].substr(3 + 11 * k, 11));
  }
  const std::size_t positionLines =
      run.pointCount > 0 ? (static_cast<std::size_t>(run.pointCount) + 6) / 7 : 1;
  ASSERT_EQ(lines.size(), 3 + positionLines);
  for (std::size_t i = 0; i < static_cast<std::size_t>(run.pointCount); ++i) {
    const std::string& line = lines[3 + i / 7];
    const std::size_t inLine =
        std::min<std::size_t>(7, static_cast<std::size_t>(run.pointCount) - (i / 7) * 7);
    ASSERT_EQ(line.size(), 10 * inLine) << "position line " << 1 + i / 7;
    const std::string field = line.substr(10 * (i % 7), 10);
    EXPECT_NE(field.find('.'), std::string::npos) << field;
    char* end = nullptr;
    run.positionsMetres.push_back(std::strtod(field.c_str(), &end));
    EXPECT_EQ(*end, '\0') << "position field '" << field << "'";
  }
  if (run.pointCount == 0) {
    EXPECT_EQ(lines[3], "");
  }
}

void DecodeSamples(const std::string& bytes, DecodedRun& run) {
  ASSERT_EQ(bytes.size(), POINT_BYTES * static_cast<std::size_t>(run.pointCount));
  std::size_t at = 0;
  for (int i = 0; i < run.pointCount; ++i) {
    auto& blocks = run.points.emplace_back();
    for (auto& block : blocks) {
      for (int j = 0; j < SAMPLES; ++j, at += 4) {
        std::uint32_t bits = 0;
        for (int b = 3; b >= 0; --b) {
          bits = (bits << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(b)]);
        }
        block.push_back(static_cast<std::int32_t>(bits));
      }
    }
  }
}

std::int32_t Wrap(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The five integer terms of each sample that the averaging sums: a, b and the wrapped
// differences c - a*a, d - b*b and e - a*b.
std::array<std::vector<std::int64_t>, 5> Terms(const std::array<std::vector<std::int32_t>, 5>& p) {
  std::array<std::vector<std::int64_t>, 5> terms;
  for (std::size_t j = 0; j < static_cast<std::size_t>(SAMPLES); ++j) {
    const std::int64_t a = p[0][j], b = p[1][j];
    terms[0].push_back(a);
    terms[1].push_back(b);
    terms[2].push_back(Wrap(p[2][j] - std::int64_t{Wrap(a * a)}));
    terms[3].push_back(Wrap(p[3][j] - std::int64_t{Wrap(b * b)}));
    terms[4].push_back(Wrap(p[4][j] - std::int64_t{Wrap(a * b)}));
  }
  return terms;
}

using Row = std::array<double, 6>;

// Parses rows of six numbers, one row a line.
std::vector<Row> ParseRows(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Row row{};
    for (double& value : row) fields >> value;
    EXPECT_FALSE(fields.fail()) << "bad row '" << line << "'";
    rows.push_back(row);
  }
  return rows;
}

struct DecodedExpectation {
  DecodedRun run;
  std::vector<Row> expected;
};

DecodedExpectation GenerateAndDecode(const fs::path& dir, const std::string& options) {
  DecodedExpectation result;
  const CommandResult made = MakeRun(dir, options + " --expect RUN.EXP RUN.DT1 RUN.DT2");
  EXPECT_EQ(made.status, 0) << made.errors;
  DecodeDescription(ReadBytes(dir / "RUN.DT1"), result.run);
  DecodeSamples(ReadBytes(dir / "RUN.DT2"), result.run);
  result.expected = ParseRows(ReadBytes(dir / "RUN.EXP"));
  return result;
}

TEST(ExampleRun, DocumentedCommandRegeneratesTheFilesByteForByte) {
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.path;
  const CommandResult made = MakeRun(dir, "RUN1.DT1 RUN1.DT2");
  ASSERT_EQ(made.status, 0) << made.errors;
  for (const char* name : {"RUN1.DT1", "RUN1.DT2"}) {
    const std::string bundled = ReadBytes(fs::path(EXAMPLES_DIR) / name);
    ASSERT_FALSE(bundled.empty()) << name << " missing from the examples";
    EXPECT_TRUE(ReadBytes(dir / name) == bundled) << name << " differs from the bundled file";
  }
  EXPECT_EQ(ReadBytes(dir / "RUN1.DT2").size(), POINT_BYTES * EXAMPLE_POINTS);
  // Without --expect the predictions go to standard output, one row for each point.
  EXPECT_EQ(ParseRows(made.output).size(), static_cast<std::size_t>(EXAMPLE_POINTS));
}

struct GeneratorCase {
  const char* name;
  const char* options;
  int points;
  bool productsWrap;  // some a*a leaves the 32-bit range and must wrap back exactly
};

void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.name; }

class GeneratedRun : public testing::TestWithParam<GeneratorCase> {};

// Decoding the files independently gives the generator's predictions, and every running
// sum of the averaging is exact in single precision, which is what makes them exact.
TEST_P(GeneratedRun, DecodesToThePredictedValuesWithExactSums) {
  const GeneratorCase& param = GetParam();
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.path;
  const DecodedExpectation decoded = GenerateAndDecode(dir, param.options);
  const DecodedRun& run = decoded.run;
  ASSERT_EQ(run.pointCount, param.points);
  ASSERT_EQ(decoded.expected.size(), static_cast<std::size_t>(param.points));

  bool wrapped = false;
  for (int i = 0; i < run.pointCount; ++i) {
    const auto terms = Terms(run.points[static_cast<std::size_t>(i)]);
    std::array<double, 5> mean{};
    for (std::size_t k = 0; k < terms.size(); ++k) {
      float sum = 0.0F;
      std::int64_t exact = 0;
      for (const std::int64_t term : terms[k]) {
        sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(term));
        exact += term;
        ASSERT_EQ(static_cast<double>(sum), static_cast<double>(exact))
            << "point " << i + 1 << " block " << k + 1 << ": single-precision sum rounds";
      }
      mean[k] = static_cast<double>(exact) / SAMPLES;
    }
    for (const std::int32_t a : run.points[static_cast<std::size_t>(i)][0]) {
      wrapped = wrapped || std::int64_t{a} * a > INT32_MAX;
    }
    const double cf = run.countFactor;
    const Row computed = {
        run.positionsMetres[static_cast<std::size_t>(i)] * 1000.0,
        ((mean[0] * cf) - run.uOffset) * run.uFactor * 1000.0,
        ((mean[1] * cf) - run.vOffset) * run.vFactor * 1000.0,
        mean[2] * cf * cf * run.uFactor * run.uFactor * 1.0e6,
        mean[3] * cf * cf * run.vFactor * run.vFactor * 1.0e6,
        mean[4] * cf * cf * run.uFactor * run.vFactor * 1.0e6,
    };
    for (std::size_t k = 0; k < computed.size(); ++k) {
      const double predicted = decoded.expected[static_cast<std::size_t>(i)][k];
      EXPECT_NEAR(computed[k], predicted, 1e-12 * std::fabs(predicted) + 1e-300)
          << "point " << i + 1 << " value " << k + 1;
    }
  }
  EXPECT_EQ(wrapped, param.productsWrap);
}

INSTANTIATE_TEST_SUITE_P(
    Options, GeneratedRun,
    testing::Values(
        GeneratorCase{"Example", "", 12, false},
        GeneratorCase{"MaximumPointsOtherConstants",
                      "--points 999 --count-factor 0.0005 --u-offset 0.25 --v-offset 0.04 "
                      "--u-factor 3.1 --v-factor 2 --frequency 5",
                      999, false},
        GeneratorCase{"LargeCountsThatWrap", "--points 9 --count-factor 0.00003", 9, true},
        GeneratorCase{"NegativeFactors", "--points 3 --u-factor -2.5 --v-factor -.5", 3, false},
        GeneratorCase{"OnePoint", "--points 1", 1, false},
        GeneratorCase{"NoPoints", "--points 0", 0, false}),
    [](const testing::TestParamInfo<GeneratorCase>& each) { return std::string(each.param.name); });

// The example is meant to look like a wind-tunnel boundary layer.
TEST(ExampleRun, HasTheShapeOfABoundaryLayer) {
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.path;
  const DecodedExpectation decoded = GenerateAndDecode(dir, "");
  const std::vector<Row>& rows = decoded.expected;
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(EXAMPLE_POINTS));
  EXPECT_DOUBLE_EQ(rows.front()[0], 0.5);
  EXPECT_DOUBLE_EQ(rows.back()[0], 60.0);
  EXPECT_DOUBLE_EQ(rows.back()[1], 20000.0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (i > 0) {
      EXPECT_GT(row[0], rows[i - 1][0]) << "positions rise";
      EXPECT_GT(row[1], rows[i - 1][1]) << "U rises away from the wall";
    }
    EXPECT_LT(std::fabs(row[2]), 0.01 * row[1]) << "V stays small";
    EXPECT_GT(row[3], row[4]) << "u'u' exceeds v'v'";
    EXPECT_GT(row[4], 0.0);
    if (i + 1 < rows.size()) {
      EXPECT_LT(row[5], 0.0) << "u'v' negative inside the layer";
    }
  }
  // Raw counts of a 12-bit converter.
  for (const auto& point : decoded.run.points) {
    for (std::size_t k = 0; k < 2; ++k) {
      for (const std::int32_t value : point[k]) {
        ASSERT_GE(value, -2048);
        ASSERT_LT(value, 2048);
      }
    }
  }
}

struct RefusedCase {
  const char* name;
  const char* arguments;
  int status;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedArguments : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArguments, FailWithoutWritingFiles) {
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.path;
  const CommandResult made = MakeRun(dir, GetParam().arguments);
  EXPECT_EQ(made.status, GetParam().status);
  EXPECT_NE(made.errors.find("make-run: "), std::string::npos) << made.errors;
  EXPECT_FALSE(fs::exists(dir / "R.DT1"));
  EXPECT_FALSE(fs::exists(dir / "R.DT2"));
}

INSTANTIATE_TEST_SUITE_P(
    Generator, RefusedArguments,
    testing::Values(RefusedCase{"TooManyPoints", "--points 1000 R.DT1 R.DT2", 2},
                    RefusedCase{"NegativePoints", "--points -1 R.DT1 R.DT2", 2},
                    RefusedCase{"PointsNotANumber", "--points 12x R.DT1 R.DT2", 2},
                    RefusedCase{"ExponentInAConstant", "--count-factor 1e-3 R.DT1 R.DT2", 2},
                    RefusedCase{"ConstantNotANumber", "--u-factor abc R.DT1 R.DT2", 2},
                    RefusedCase{"ConstantWithTwoPoints", "--u-factor 1.2.5 R.DT1 R.DT2", 2},
                    RefusedCase{"ConstantWithoutDigits", "--u-offset -. R.DT1 R.DT2", 2},
                    RefusedCase{"ZeroVFactor", "--v-factor 0 R.DT1 R.DT2", 2},
                    RefusedCase{"TitleOfTwoLines", "--title \"$(printf 'a\\rb')\" R.DT1 R.DT2", 2},
                    RefusedCase{"ThreeFileNames", "R.DT1 R.DT2 R.DT3", 2},
                    RefusedCase{"ConstantWiderThanItsField", "--u-offset 12345678.901 R.DT1 R.DT2",
                                2},
                    RefusedCase{"ZeroCountFactor", "--count-factor 0.0 R.DT1 R.DT2", 2},
                    RefusedCase{"TitleTooLong",
                                // 81 characters
                                "--title 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' R.DT1 R.DT2",
                                2},
                    RefusedCase{"OneFileName", "R.DT1", 2},
                    RefusedCase{"UnknownOption", "--seed 4 R.DT1 R.DT2", 2},
                    RefusedCase{"OptionWithoutValue", "R.DT1 R.DT2 --points", 2},
                    RefusedCase{"CountsBeyond32Bits", "--count-factor 0.0000001 R.DT1 R.DT2", 1},
                    // The description is small enough to sit in the stream's buffer until
                    // the file is closed: only the close finds the disk full.
                    RefusedCase{"DescriptionOnAFullDisk", "/dev/full R.DT2", 1}),
    [](const testing::TestParamInfo<RefusedCase>& each) { return std::string(each.param.name); });

// A file that exists, or a link of its name, is kept unless --force is given, and a refused
// run writes none of its files.
TEST(Generator, AConstantMayCarryAPlusSign) {
  const ScratchDirectory scratch;
  const CommandResult made = MakeRun(scratch.path, "--u-offset +0.5 R.DT1 R.DT2");
  EXPECT_EQ(made.status, 0) << made.errors;
  EXPECT_NE(ReadBytes(scratch.path / "R.DT1").find("+0.5"), std::string::npos);
}

TEST(Generator, ATitleMayFillAllEightyColumns) {
  const ScratchDirectory scratch;
  const std::string title(80, 'T');
  const CommandResult made = MakeRun(scratch.path, "--title " + title + " R.DT1 R.DT2");
  EXPECT_EQ(made.status, 0) << made.errors;
  EXPECT_EQ(CrLfLines(ReadBytes(scratch.path / "R.DT1")).at(1), title);
}

// A directory of a file's name is kept as a file is; a file that cannot be written whole
// (here: past the file size limit) is taken away again.
TEST(Generator, ADirectoryIsKeptAndAFailedFileIsRemoved) {
  const ScratchDirectory scratch;
  fs::create_directory(scratch.path / "R.DT2");
  const CommandResult refused = MakeRun(scratch.path, "R.DT1 R.DT2");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors, "make-run: R.DT2 exists; give --force to replace it\n");
  EXPECT_FALSE(fs::exists(scratch.path / "R.DT1"));
  fs::remove(scratch.path / "R.DT2");
#if !defined(_WIN32)
  const CommandResult cut = RunIn(
      scratch.path, std::string("trap '' XFSZ; ulimit -f 8; '") + MAKE_RUN_PATH + "' R.DT1 R.DT2");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.errors, "make-run: cannot write R.DT2 (File too large)\n");
  EXPECT_TRUE(fs::exists(scratch.path / "R.DT1"));
  EXPECT_FALSE(fs::exists(scratch.path / "R.DT2"));
#endif
}

TEST(Generator, KeepsExistingFilesUnlessForced) {
  struct Case {
    const char* existing;  // the one name that exists beforehand
    bool link;             // as a dangling symbolic link rather than a file
  };
  for (const Case c :
       {Case{"R.DT1", false}, Case{"R.DT2", false}, Case{"R.EXP", false}, Case{"R.DT1", true}}) {
    SCOPED_TRACE(std::string(c.existing) + (c.link ? " (a link)" : ""));
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.path;
    if (c.link) {
      fs::create_symlink("nowhere", dir / c.existing);
    } else {
      std::ofstream(dir / c.existing) << "keep me\n";
    }
    const CommandResult refused = MakeRun(dir, "--expect R.EXP R.DT1 R.DT2");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors,
              std::string("make-run: ") + c.existing + " exists; give --force to replace it\n");
    for (const char* name : {"R.DT1", "R.DT2", "R.EXP"}) {
      if (name == std::string(c.existing)) continue;
      EXPECT_FALSE(fs::exists(dir / name)) << name << " was written";
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    if (!c.link) {
      EXPECT_EQ(ReadBytes(dir / c.existing), "keep me\n");
    }

    const CommandResult forced = MakeRun(dir, "--force --expect R.EXP R.DT1 R.DT2");
    EXPECT_EQ(forced.status, 0) << forced.errors;
    EXPECT_EQ(ReadBytes(dir / "R.DT2").size(), POINT_BYTES * EXAMPLE_POINTS);
    EXPECT_EQ(ParseRows(ReadBytes(dir / "R.EXP")).size(), static_cast<std::size_t>(EXAMPLE_POINTS));
    // A forced write replaces a link itself and writes nothing through it.
    EXPECT_FALSE(fs::is_symlink(dir / c.existing));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
}

#if defined(TRAVERSE_AVERAGE_PATH)
// The printed table keeps 5 significant digits, so a correct value lies within half a unit
// of the 5th digit; the program stores each result and each scaled value in single
// precision, which may carry a value sitting on a rounding midpoint a few float units further.
double PrintedTolerance(double expected) {
  if (expected == 0.0) return 0.0;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - 4);
  return 0.5 * unit + std::fabs(expected) * 0x1p-22;
}

// The program averages the bundled example to the generator's predictions.
TEST(ExampleRun, ProgramPrintsThePredictedAverages) {
  const ScratchDirectory scratch;
  const fs::path& dir = scratch.path;
  for (const char* name : {"RUN1.DT1", "RUN1.DT2"}) {
    fs::copy_file(fs::path(EXAMPLES_DIR) / name, dir / name);
  }
  // The predictions for the default run, which is the bundled example byte for byte.
  const CommandResult made = MakeRun(dir, "--expect RUN1.EXP EXPECT.DT1 EXPECT.DT2");
  ASSERT_EQ(made.status, 0) << made.errors;
  const std::vector<Row> expected = ParseRows(ReadBytes(dir / "RUN1.EXP"));
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(EXAMPLE_POINTS));

  // Blank answers at the three prompts: the names come from the command line.
  const CommandResult ran = RunIn(dir, std::string("printf '\\n\\n\\n' | '") +
                                           TRAVERSE_AVERAGE_PATH + "' RUN1.DT1 RUN1.DT2 RUN1.TAV");
  ASSERT_EQ(ran.status, 0) << ran.output << ran.errors;
  EXPECT_NE(ran.output.find("Stop - Program terminated."), std::string::npos) << ran.output;

  const std::vector<std::string> lines = CrLfLines(ReadBytes(dir / "RUN1.TAV"));
  ASSERT_EQ(lines.size(), 4U + EXAMPLE_POINTS);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], CrLfLines(ReadBytes(dir / "RUN1.DT1"))[1]);
  EXPECT_EQ(lines[2], "   12 Y points   Freq 1.024 Hz");
  EXPECT_EQ(lines[3],
            "     Y(mm)     U(mm/s)     V(mm/s)      u`u`        v`v`        u`v` (mm.mm/s/s) ");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& row = lines[4 + i];
    ASSERT_EQ(row.size(), 73U) << row;
    EXPECT_EQ(row[0], ' ');
    for (std::size_t k = 0; k < 6; ++k) {
      const std::string field = row.substr(1 + 12 * k, 12);
      char* end = nullptr;
      const double printed = std::strtod(field.c_str(), &end);
      EXPECT_EQ(*end, '\0') << "field '" << field << "'";
      EXPECT_NEAR(printed, expected[i][k], PrintedTolerance(expected[i][k]))
          << "point " << i + 1 << " value " << k + 1 << " printed as '" << field << "'";
    }
  }
}
#endif

}  // namespace
