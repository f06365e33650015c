// Builders of run description and sample files for the end-to-end tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct RunConstants {
  double uOffset = 0;
  double vOffset = 0;
  double uFactor = 1;
  double vFactor = 1;
  double countFactor = 1;
  double frequency = 2.5;
};

// A run description file: an ignored first line, the title, the count and constants in
// their columns, and the positions seven to a line (CR LF line ends).
std::string RunDescriptionText(const std::string& title, int pointCount,
                               const RunConstants& constants, const std::vector<double>& positions);

// One point's five blocks of 512 values each.
struct PointSamples {
  std::vector<std::int32_t> a, b, c, d, e;
};
// Every value of each block the same.
PointSamples ConstantPoint(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                           std::int32_t e);
std::string SampleBytes(const std::vector<PointSamples>& points);

constexpr const char* REDIRECTED_PROMPTS =
    "Enter name of input file (______.DT1) :  Enter name of input file (______.DT2) : "
    " Enter name of output file (______.TAV) : ";
constexpr const char* STOP_LINE = "Stop - Program terminated.\r\n";
// What a redirected run writes on standard output when it completes.
std::string RedirectedCompletion();

std::string ErrorReport(const std::string& code, const std::string& statement,
                        const std::string& name, const std::string& text);

}  // namespace e2e
