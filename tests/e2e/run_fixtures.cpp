// Builders of run description and sample files for the end-to-end tests.
#include "tests/e2e/run_fixtures.h"

#include <cstdio>

namespace e2e {

namespace {

// The width fills the * of the format: 0.001 in width 10 becomes four blanks and 0.0010. A value
// too long for its width is not cut but pushes the later columns right.
std::string Field(double value, int width, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, width, value);
  return text;
}

void AppendLittleEndian(std::string& bytes, const std::vector<std::int32_t>& block) {
  for (std::int32_t value : block) {
    // Unsigned bits give negative samples their two's complement bytes: -20 is written as EC FF FF
    // FF, low byte first on any host.
    auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
  }
}

}  // namespace

std::string RunDescriptionText(const std::string& title, int pointCount,
                               const RunConstants& constants,
                               const std::vector<double>& positions) {
  std::string text = "traverse run description\r\n" + title + "\r\n";
  char count[8];
  std::snprintf(count, sizeof count, "%3d", pointCount);
  text += count;
  // The order here is the column order: after the three-character count, uOffset fills columns 4
  // to 14, and the line is 69 characters long.
  for (double value : {constants.uOffset, constants.vOffset, constants.uFactor, constants.vFactor,
                       constants.countFactor, constants.frequency}) {
    text += Field(value, 11, "%*.4f");
  }
  text += "\r\n";
  std::size_t index = 0;
  // The body runs once even without positions, so an empty list still gives one blank line; eight
  // positions give a line of seven and a line of one.
  do {
    for (int column = 0; column < 7 && index < positions.size(); ++column, ++index) {
      text += Field(positions[index], 10, "%*.4f");
    }
    text += "\r\n";
  } while (index < positions.size());
  return text;
}

PointSamples ConstantPoint(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                           std::int32_t e) {
  PointSamples point;
  point.a.assign(512, a);
  point.b.assign(512, b);
  point.c.assign(512, c);
  point.d.assign(512, d);
  point.e.assign(512, e);
  return point;
}

std::string SampleBytes(const std::vector<PointSamples>& points) {
  std::string bytes;
  for (const PointSamples& point : points) {
    // With 512 values a block takes 2048 bytes and a point 10240. Sizes are not checked, so a
    // shorter block moves all that follows it forward.
    for (const auto* block : {&point.a, &point.b, &point.c, &point.d, &point.e}) {
      AppendLittleEndian(bytes, *block);
    }
  }
  return bytes;
}

std::string RedirectedCompletion() {
  // STOP_LINE brings its own line end, so the text closes with an empty line.
  return std::string(REDIRECTED_PROMPTS) + "\r\n" + STOP_LINE + "\r\n";
}

std::string ErrorReport(const std::string& code, const std::string& statement,
                        const std::string& name, const std::string& text) {
  return "\r\nrun-time error " + code + ": " + statement + "(" + name + ")\r\n- " + text + "\r\n";
}

}  // namespace e2e
