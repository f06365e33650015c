// make-run: writes a synthetic traverse run (run description and sample file) whose averages
// are known in closed form, and prints those averages for comparison with the program's table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "averages/averages_layout.h"
#include "project_version.h"
#include "runfiles/description_reader.h"
#include "runfiles/sample_layout.h"
#include "toolos/atomic_file.h"
#include "toolos/file_names.h"
#include "toolos/os.h"

namespace {

using runfiles::BLOCKS_PER_POINT;
using runfiles::CONSTANT_WIDTH;
using runfiles::POINT_COUNT_WIDTH;
using runfiles::POSITION_WIDTH;
using runfiles::POSITIONS_PER_LINE;
using runfiles::SAMPLE_BYTES;
constexpr int SAMPLES_PER_POINT = runfiles::SAMPLES_PER_BLOCK;
constexpr int MAX_POINT_COUNT = runfiles::MOST_POINTS;
constexpr int TITLE_LENGTH = runfiles::DESCRIPTION_TITLE_LENGTH;
constexpr int SAMPLE_BITS = 8 * SAMPLE_BYTES;
const std::string SAMPLE_BITS_TEXT = std::to_string(SAMPLE_BITS) + " bits";

constexpr int MAX_GRANULE_EXPONENT = 40;
constexpr int USAGE_STATUS = 2;

// The built-in profile: a flat-plate turbulent boundary layer in a wind tunnel.
constexpr double FREE_STREAM_VELOCITY = 20.0;  // m/s
constexpr double LAYER_THICKNESS_MICRONS = 50000.0;
constexpr double NEAR_WALL_MICRONS = 500.0;      // first traverse position
constexpr double FAR_MICRONS = 60000.0;          // last traverse position, in the free stream
constexpr double FREE_STREAM_INTENSITY = 0.005;  // u'/Ue outside the layer
constexpr double WALL_INTENSITY_RISE = 0.095;    // added towards the wall
constexpr double CROSS_CORRELATION = 0.45;       // -u'v'/(u' v') deep in the layer
constexpr double BATCH_SPREAD = 0.25;            // spread of the raw blocks around their mean

constexpr std::string_view FIRST_LINE = "Synthetic traverse run written by make-run";

const std::string HELP =
    "Usage: make-run [OPTION ...] RUN.DT1 RUN.DT2\n"
    "\n"
    "Writes a boundary-layer traverse as a run description file and a sample file, and\n"
    "prints the six expected values of every row of the averages table. The expected\n"
    "values use the constants as the program holds them, in single precision.\n"
    "\n"
    "Options:\n"
    "  --points N        number of traverse points, 0 to " +
    std::to_string(MAX_POINT_COUNT) +
    " (default 12)\n"
    "  --u-offset X      U offset, a plain decimal (default -1.0)\n"
    "  --v-offset X      V offset (default -0.0625)\n"
    "  --u-factor X      U calibration factor (default 2.5)\n"
    "  --v-factor X      V calibration factor (default 1.75)\n"
    "  --count-factor X  conversion of raw counts (default 0.00390625)\n"
    "  --frequency X     sampling frequency shown in the table (default 1.024)\n"
    "  --title TEXT      title line, at most " +
    std::to_string(TITLE_LENGTH) +
    " characters\n"
    "  --expect FILE     write the expected rows to FILE instead of standard output\n"
    "  --force           replace files that exist (without it they are kept)\n"
    "  -h, --help        show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the run was written\n"
    "  1  the run could not be written, a file exists, or its counts would need more\n"
    "     than " +
    SAMPLE_BITS_TEXT +
    "\n"
    "  2  wrong command line\n";

// A calibration constant as it is written (right-aligned text) and as the program holds it:
// the decimal rounded to single precision. The defaults are short decimals that are exact in
// binary, so that nothing is lost in that rounding.
struct Constant {
  std::string text;
  double value = 0.0;
};

struct Calibration {
  Constant uOffset;
  Constant vOffset;
  Constant uFactor;
  Constant vFactor;
  Constant countFactor;
  Constant frequency;
};

struct Options {
  int pointCount = 12;
  Calibration calibration;
  std::optional<std::string> title;
  std::optional<std::string> expectPath;
  std::string descriptionPath;
  std::string samplePath;
  bool force = false;  // replace existing files
};

// What the profile asks for at one point, in SI units.
struct FlowPoint {
  long positionMicrons = 0;
  double u = 0.0;
  double v = 0.0;
  double uRms = 0.0;
  double vRms = 0.0;
  double uu = 0.0;
  double vv = 0.0;
  double uv = 0.0;
};

// One point in raw counts: the five blocks and the exact sums the averaging will form.
struct PointSamples {
  std::array<std::vector<std::int32_t>, BLOCKS_PER_POINT> blocks;
  std::int64_t sumA = 0;
  std::int64_t sumB = 0;
  std::int64_t sumUu = 0;  // sum over the block of c - a*a
  std::int64_t sumVv = 0;  // sum of d - b*b
  std::int64_t sumUv = 0;  // sum of e - a*b
};

struct ExpectedRow {
  std::array<double, averages::ROW_FIELD_COUNT> values{};
};

[[noreturn]] void Fail(const std::string& message, int status = 1) {
  std::cerr << "make-run: " << message << '\n';
  std::exit(status);
}

[[noreturn]] void FailUsage(const std::string& message) {
  std::cerr << "make-run: " << message << '\n' << "Try 'make-run --help' for more information.\n";
  std::exit(USAGE_STATUS);
}

// Accepts only plain decimals: an exponent or a missing point would be read with implied
// decimals by the program and give another value than the one we compute with.
Constant MakeConstant(std::string_view name, std::string text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      FailUsage(std::string(name) + " must be a plain decimal number: '" + text + "'");
    }
  }
  if (!digits) FailUsage(std::string(name) + " must be a plain decimal number: '" + text + "'");
  if (!point) text += '.';
  if (static_cast<int>(text.size()) > CONSTANT_WIDTH) {
    FailUsage(std::string(name) + " does not fit " + std::to_string(CONSTANT_WIDTH) +
              " columns: '" + text + "'");
  }
  const auto single = static_cast<float>(std::strtod(text.c_str(), nullptr));
  return Constant{text, static_cast<double>(single)};
}

Calibration DefaultCalibration() {
  // A 12-bit converter over +-8 V (1/256 V a count); the U mean stays within its range.
  return Calibration{MakeConstant("u-offset", "-1.0"),
                     MakeConstant("v-offset", "-0.0625"),
                     MakeConstant("u-factor", "2.5"),
                     MakeConstant("v-factor", "1.75"),
                     MakeConstant("count-factor", "0.00390625"),
                     MakeConstant("frequency", "1.024")};
}

void SetPointCount(Options& options, std::string_view, const std::string& value) {
  char* end = nullptr;
  const long count = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || count < 0 || count > MAX_POINT_COUNT) {
    FailUsage("--points takes a whole number from 0 to " + std::to_string(MAX_POINT_COUNT) + ": '" +
              value + "'");
  }
  options.pointCount = static_cast<int>(count);
}

template <Constant Calibration::*member>
void SetConstant(Options& options, std::string_view name, const std::string& value) {
  options.calibration.*member = MakeConstant(name, value);
}

void SetTitle(Options& options, std::string_view, const std::string& value) {
  if (value.size() > TITLE_LENGTH) {
    FailUsage("the title has more than " + std::to_string(TITLE_LENGTH) + " characters");
  }
  if (value.find_first_of("\r\n") != std::string::npos) {
    FailUsage("the title must be a single line");
  }
  options.title = value;
}

void SetExpectPath(Options& options, std::string_view, const std::string& value) {
  options.expectPath = value;
}

// Every option takes a value; apply gets the option's name without its dashes.
struct OptionRule {
  std::string_view name;
  void (*apply)(Options& options, std::string_view name, const std::string& value);
};

constexpr OptionRule OPTION_RULES[] = {
    {"points", SetPointCount},
    {"u-offset", SetConstant<&Calibration::uOffset>},
    {"v-offset", SetConstant<&Calibration::vOffset>},
    {"u-factor", SetConstant<&Calibration::uFactor>},
    {"v-factor", SetConstant<&Calibration::vFactor>},
    {"count-factor", SetConstant<&Calibration::countFactor>},
    {"frequency", SetConstant<&Calibration::frequency>},
    {"title", SetTitle},
    {"expect", SetExpectPath},
};

Options ParseArguments(const std::vector<std::string>& words) {
  Options options;
  options.calibration = DefaultCalibration();
  std::vector<std::string> files;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string word = words[i];
    if (word == "--help" || word == "-h") {
      std::cout << HELP;
      std::exit(0);
    }
    if (word == "--version") {
      std::cout << "make-run " TRAVERSE_VERSION "\n";
      std::exit(0);
    }
    if (word.rfind("--", 0) != 0) {
      files.push_back(word);
      continue;
    }
    if (word == "--force") {
      options.force = true;
      continue;
    }
    if (i + 1 >= words.size()) FailUsage(word + " needs a value");
    const std::string value = words[++i];
    const std::string_view name = std::string_view(word).substr(2);
    const auto* rule = std::find_if(std::begin(OPTION_RULES), std::end(OPTION_RULES),
                                    [name](const OptionRule& each) { return each.name == name; });
    if (rule == std::end(OPTION_RULES)) FailUsage("unknown option " + word);
    rule->apply(options, name, value);
  }
  if (files.size() != 2) FailUsage("expected two file names, RUN.DT1 and RUN.DT2");
  options.descriptionPath = files[0];
  options.samplePath = files[1];
  const Calibration& c = options.calibration;
  if (c.countFactor.value == 0.0 || c.uFactor.value == 0.0 || c.vFactor.value == 0.0) {
    FailUsage("the count factor and the calibration factors must not be zero");
  }
  return options;
}

// Positions crowd towards the wall (mostly cubic) but keep a linear share, so that even
// 999 points land on distinct micrometres.
std::vector<long> TraversePositions(int pointCount) {
  std::vector<long> microns;
  for (int i = 0; i < pointCount; ++i) {
    const double t = pointCount > 1 ? static_cast<double>(i) / (pointCount - 1) : 0.0;
    const double share = 0.02 * t + 0.98 * t * t * t;
    microns.push_back(std::lround(NEAR_WALL_MICRONS + (FAR_MICRONS - NEAR_WALL_MICRONS) * share));
  }
  return microns;
}

// One-seventh power law for U; intensity, anisotropy and shear stress fall off towards the
// edge of the layer and stay at small free-stream values outside it.
FlowPoint BoundaryLayerPoint(long positionMicrons) {
  const double eta = std::min(static_cast<double>(positionMicrons) / LAYER_THICKNESS_MICRONS, 1.0);
  FlowPoint p;
  p.positionMicrons = positionMicrons;
  p.u = FREE_STREAM_VELOCITY * std::pow(eta, 1.0 / 7.0);
  p.v = FREE_STREAM_VELOCITY * (0.004 * eta - 0.0006);
  p.uRms = FREE_STREAM_VELOCITY * (FREE_STREAM_INTENSITY + WALL_INTENSITY_RISE * (1.0 - eta));
  p.vRms = p.uRms * (0.5 + 0.3 * eta);
  p.uu = p.uRms * p.uRms;
  p.vv = p.vRms * p.vRms;
  p.uv = -CROSS_CORRELATION * (1.0 - eta) * p.uRms * p.vRms;
  return p;
}

// Deterministic noise that is the same with every compiler and library.
struct NoiseSource {
  std::uint64_t state = 0;
};

std::uint64_t NextBits(NoiseSource& noise) {
  noise.state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = noise.state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Zero mean, unit variance, bounded by +-sqrt(12): the sum of four uniform deviates.
double NextDeviate(NoiseSource& noise) {
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) sum += static_cast<double>(NextBits(noise) >> 11) * 0x1.0p-53;
  return (sum - 2.0) * std::sqrt(3.0);
}

std::int64_t RoundToGranule(double value, std::int64_t granule) {
  return std::llround(value / static_cast<double>(granule)) * granule;
}

// True when a single-precision running sum of the terms, rounded after every addition,
// equals the exact integer sum at every step.
bool SumsExactlyInSingle(const std::vector<std::int64_t>& terms) {
  float sum = 0.0F;
  std::int64_t exact = 0;
  for (const std::int64_t term : terms) {
    sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(term));
    exact += term;
    if (static_cast<double>(sum) != static_cast<double>(exact)) return false;
  }
  return true;
}

// 512 integer terms around a mean (in counts) whose total is the mean times 512 rounded to
// a granule, and whose every partial sum is exact in single precision. Large terms are made
// multiples of a power of two: a multiple of 2^k below 2^(24+k) in magnitude is exact.
std::vector<std::int64_t> MakeTerms(double mean, double spread, std::uint64_t seed,
                                    const std::string& what) {
  constexpr int STRIDE = 197;  // odd, so the corrections visit every index
  // The deviates stay within +-sqrt(12), so this bounds every term before any rounding.
  if (!(std::fabs(mean) + 4.0 * spread < 0x1p31)) {
    Fail(what + " needs raw values beyond " + SAMPLE_BITS_TEXT +
         "; choose other calibration constants");
  }
  for (int k = 0; k <= MAX_GRANULE_EXPONENT; ++k) {
    const std::int64_t granule = std::int64_t{1} << k;
    NoiseSource noise{seed};
    const std::int64_t total = RoundToGranule(mean * SAMPLES_PER_POINT, granule);
    std::vector<std::int64_t> terms;
    std::int64_t sum = 0;
    for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
      terms.push_back(RoundToGranule(mean + spread * NextDeviate(noise), granule));
      sum += terms.back();
    }
    // Meet the total: whole granules on every term, the rest one at a time across the block.
    const std::int64_t steps = (total - sum) / granule;
    const std::int64_t everyTerm = steps / SAMPLES_PER_POINT * granule;
    const std::int64_t rest = steps % SAMPLES_PER_POINT;
    for (std::int64_t& term : terms) term += everyTerm;
    for (std::int64_t i = 0; i < std::llabs(rest); ++i) {
      terms[static_cast<std::size_t>((i * STRIDE) % SAMPLES_PER_POINT)] +=
          rest > 0 ? granule : -granule;
    }
    for (const std::int64_t term : terms) {
      if (term < std::numeric_limits<std::int32_t>::min() ||
          term > std::numeric_limits<std::int32_t>::max()) {
        Fail(what + " needs raw values beyond " + SAMPLE_BITS_TEXT +
             "; choose other calibration constants");
      }
    }
    if (SumsExactlyInSingle(terms)) return terms;
  }
  Fail(what + ": no exact single-precision sums found");
}

std::int32_t Wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int64_t Sum(const std::vector<std::int64_t>& terms) {
  std::int64_t sum = 0;
  for (const std::int64_t term : terms) sum += term;
  return sum;
}

// The second-order blocks are built as c = a*a + q with 32-bit wrap-around, so that the
// program's wrapped c - a*a gives back q exactly whatever the size of a.
PointSamples MakePointSamples(const FlowPoint& flow, const Calibration& c, int pointIndex) {
  const double cf = c.countFactor.value;
  const double uScale = cf * c.uFactor.value;  // m/s per count
  const double vScale = cf * c.vFactor.value;
  const std::uint64_t seed = 0x52554E31ULL * 16 + static_cast<std::uint64_t>(pointIndex) * 8;
  const std::string where = "point " + std::to_string(pointIndex + 1);

  const double meanA = (flow.u / c.uFactor.value + c.uOffset.value) / cf;
  const double meanB = (flow.v / c.vFactor.value + c.vOffset.value) / cf;
  const double uuCounts = flow.uu / (uScale * uScale);
  const double vvCounts = flow.vv / (vScale * vScale);
  const double uvCounts = flow.uv / (uScale * vScale);

  // The raw blocks vary like batch means of 16 samples around the point's mean.
  const auto a = MakeTerms(meanA, BATCH_SPREAD * flow.uRms / std::fabs(uScale), seed + 1,
                           where + " U channel");
  const auto b = MakeTerms(meanB, BATCH_SPREAD * flow.vRms / std::fabs(vScale), seed + 2,
                           where + " V channel");
  const auto qu =
      MakeTerms(uuCounts, BATCH_SPREAD * std::fabs(uuCounts), seed + 3, where + " u'u'");
  const auto qv =
      MakeTerms(vvCounts, BATCH_SPREAD * std::fabs(vvCounts), seed + 4, where + " v'v'");
  const auto quv =
      MakeTerms(uvCounts, BATCH_SPREAD * std::fabs(uvCounts), seed + 5, where + " u'v'");

  PointSamples samples;
  for (auto& block : samples.blocks) block.resize(SAMPLES_PER_POINT);
  for (std::size_t j = 0; j < SAMPLES_PER_POINT; ++j) {
    samples.blocks[0][j] = static_cast<std::int32_t>(a[j]);
    samples.blocks[1][j] = static_cast<std::int32_t>(b[j]);
    samples.blocks[2][j] = Wrap32(a[j] * a[j] + qu[j]);
    samples.blocks[3][j] = Wrap32(b[j] * b[j] + qv[j]);
    samples.blocks[4][j] = Wrap32(a[j] * b[j] + quv[j]);
  }
  samples.sumA = Sum(a);
  samples.sumB = Sum(b);
  samples.sumUu = Sum(qu);
  samples.sumVv = Sum(qv);
  samples.sumUv = Sum(quv);
  return samples;
}

// The six values of the averages table row, from the exact means and the decimal constants.
ExpectedRow ExpectRow(const FlowPoint& flow, const PointSamples& s, const Calibration& c) {
  const double n = SAMPLES_PER_POINT;
  const double cf = c.countFactor.value;
  const double uf = c.uFactor.value;
  const double vf = c.vFactor.value;
  ExpectedRow row;
  row.values[0] = static_cast<double>(flow.positionMicrons) / 1000.0;
  row.values[1] = ((static_cast<double>(s.sumA) / n * cf) - c.uOffset.value) * uf * 1000.0;
  row.values[2] = ((static_cast<double>(s.sumB) / n * cf) - c.vOffset.value) * vf * 1000.0;
  row.values[3] = static_cast<double>(s.sumUu) / n * cf * cf * uf * uf * 1.0e6;
  row.values[4] = static_cast<double>(s.sumVv) / n * cf * cf * vf * vf * 1.0e6;
  row.values[5] = static_cast<double>(s.sumUv) / n * cf * cf * uf * vf * 1.0e6;
  return row;
}

std::string RightAligned(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))),
                     ' ') +
         text;
}

// Metres with six decimals, written from whole micrometres so that no rounding enters.
std::string PositionText(long microns) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%06ld", microns / 1000000, microns % 1000000);
  return RightAligned(text, POSITION_WIDTH);
}

std::string DescriptionText(const Options& options, const std::vector<long>& positions) {
  const std::string crlf = "\r\n";
  const Calibration& c = options.calibration;
  std::string title =
      options.title.value_or("Flat plate boundary layer traverse, Ue 20 m/s, delta 50 mm, " +
                             std::to_string(options.pointCount) + " points");
  title.resize(TITLE_LENGTH, ' ');

  std::string text = std::string(FIRST_LINE) + crlf + title + crlf +
                     RightAligned(std::to_string(options.pointCount), POINT_COUNT_WIDTH);
  const std::array<const Constant*, runfiles::CONSTANT_COUNT> constants = {
      &c.uOffset, &c.vOffset, &c.uFactor, &c.vFactor, &c.countFactor, &c.frequency};
  for (const Constant* k : constants) {
    text += RightAligned(k->text, CONSTANT_WIDTH);
  }
  text += crlf;
  // At least one position line: the program reads and skips it even for no points.
  std::string line;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    line += PositionText(positions[i]);
    if ((i + 1) % POSITIONS_PER_LINE == 0) {
      text += line + crlf;
      line.clear();
    }
  }
  if (!line.empty() || positions.empty()) text += line + crlf;
  return text;
}

// Whether a file that must be kept has this name: a regular file, a directory or a link
// (dangling or not). A device or a pipe, such as /dev/null, is a place to write to.
bool Exists(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_type type =
      std::filesystem::symlink_status(toolos::PathOf(path), error).type();
  return !error && (type == std::filesystem::file_type::regular ||
                    type == std::filesystem::file_type::directory ||
                    type == std::filesystem::file_type::symlink);
}

// Refuses before anything is written when a file to be written exists, so that a refused
// run leaves the directory as it was.
void RefuseExistingFiles(const Options& options) {
  if (options.force) return;
  std::vector<std::string> paths = {options.descriptionPath, options.samplePath};
  if (options.expectPath) paths.push_back(*options.expectPath);
  for (const std::string& path : paths) {
    if (Exists(path)) Fail(path + " exists; give --force to replace it");
  }
}

// A device or a pipe is written through; a file is created only where no name stands (a
// file that appeared after the check is kept), or with --force its name is replaced, a
// symbolic link included, and nothing is written through the link.
void WriteFile(const std::string& path, const std::string& bytes, bool force) {
  std::error_code error;
  const std::filesystem::file_type type =
      std::filesystem::symlink_status(toolos::PathOf(path), error).type();
  if (!error && type != std::filesystem::file_type::not_found && !Exists(path)) {
    std::ofstream file(toolos::PathOf(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) Fail("cannot write " + path);
    return;
  }
  if (force) {
    const toolos::FileOutcome written = toolos::WriteFileAtomically(path, bytes, true);
    if (!written.ok) Fail("cannot write " + path + " (" + written.reason + ")");
    return;
  }
  std::string reason;
  switch (toolos::WriteNewFile(path, bytes, reason)) {
    case toolos::NewFileOutcome::WRITTEN:
      return;
    case toolos::NewFileOutcome::EXISTS:
      Fail(path + " exists; give --force to replace it");
    case toolos::NewFileOutcome::FAILED:
      toolos::RemoveName(path);
      Fail("cannot write " + path + " (" + reason + ")");
  }
}

std::string ExpectationText(const std::vector<ExpectedRow>& rows) {
  std::string text;
  for (const ExpectedRow& row : rows) {
    for (std::size_t k = 0; k < row.values.size(); ++k) {
      char value[40];
      std::snprintf(value, sizeof value, "%s%.15g", k == 0 ? "" : " ", row.values[k]);
      text += value;
    }
    text += '\n';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseArguments(toolos::CommandLineWords(argc, argv));
  RefuseExistingFiles(options);
  const std::vector<long> positions = TraversePositions(options.pointCount);

  std::string samples;
  samples.reserve(static_cast<std::size_t>(options.pointCount) * runfiles::POINT_BYTES);
  std::vector<ExpectedRow> rows;
  for (int i = 0; i < options.pointCount; ++i) {
    const FlowPoint flow = BoundaryLayerPoint(positions[static_cast<std::size_t>(i)]);
    const PointSamples point = MakePointSamples(flow, options.calibration, i);
    for (const auto& block : point.blocks) {
      for (const std::int32_t value : block) runfiles::AppendSampleBytes(samples, value);
    }
    rows.push_back(ExpectRow(flow, point, options.calibration));
  }

  WriteFile(options.descriptionPath, DescriptionText(options, positions), options.force);
  WriteFile(options.samplePath, samples, options.force);
  const std::string expectation = ExpectationText(rows);
  if (options.expectPath) {
    WriteFile(*options.expectPath, expectation, options.force);
  } else {
    std::cout << expectation;
  }
  return 0;
}
