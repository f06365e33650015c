// Text and JSON forms of a run check.
#include "archive/checks/check_output.h"

#include <cstdio>
#include <string>

#include "runfiles/code_page_437.h"
#include "runfiles/line_text.h"

namespace archive {
namespace {

// Turns one RunCheck into either plain text or a JSON object, without changing it. CheckAsText
// writes a heading, the findings and a short table of sample ranges; CheckAsJson carries the same
// findings in more detail and hands the description and samples to DescriptionJson and
// SamplesJson. Both take the overall level from WorstLevel, so the two forms agree on it.
constexpr int LEVEL_COLUMN = 9;

// Values as the program holds them, written as their shortest decimals so that the JSON
// shows 0.1 and not the binary neighbour of 0.1.
nlohmann::json Number(float value) { return nlohmann::json::parse(ShortestDecimal(value)); }

nlohmann::json DescriptionJson(const runfiles::DescriptionReading& reading) {
  nlohmann::json description = nlohmann::json::object();
  std::string title = reading.title;
  title.erase(title.find_last_not_of(' ') + 1);
  description["title"] = runfiles::DecodeCodePage437(title);
  // Without a readable count, point_count and the constants are left out altogether, while title
  // and positions_m are still written. A consumer has to expect the missing keys.
  if (reading.countRead) {
    description["point_count"] = reading.pointCount;
    for (std::size_t i = 0; i < runfiles::CONSTANT_COUNT; ++i) {
      std::string key(runfiles::CONSTANT_NAMES[i]);
      // Makes a name usable as a key: a name such as "a b" becomes "a_b".
      for (char& c : key) c = c == ' ' ? '_' : c;
      description[key] = Number(reading.constants[i]);
    }
  }
  nlohmann::json positions = nlohmann::json::array();
  for (float position : reading.positions) positions.push_back(Number(position));
  description["positions_m"] = positions;
  return description;
}

nlohmann::json SamplesJson(const SampleScan& scan) {
  nlohmann::json samples = {{"bytes", scan.bytes}};
  nlohmann::json points = nlohmann::json::array();
  for (const PointSamples& point : scan.points) {
    nlohmann::json blocks = nlohmann::json::object();
    for (std::size_t k = 0; k < BLOCKS_PER_POINT; ++k) {
      // The braces make a two-element JSON array, smallest first.
      blocks[std::string(1, BLOCK_LETTERS[k])] = {point.blocks[k].smallest,
                                                  point.blocks[k].largest};
    }
    points.push_back({{"point", point.point},
                      {"smallest_and_largest", blocks},
                      {"wrapping_products", point.wrappingProducts},
                      {"wrapping_differences", point.wrappingDifferences}});
  }
  samples["points"] = points;
  return samples;
}

}  // namespace

std::string CheckAsText(const RunCheck& check) {
  std::string text =
      runfiles::ShownInLine(check.run) + ": " + std::string(LevelName(WorstLevel(check))) + "\n";
  for (const Finding& finding : check.findings) {
    std::string level(LevelName(finding.level));
    // resize pads short names to the column but would also cut a longer one, so LEVEL_COLUMN must
    // exceed the longest level name to leave a gap before the text.
    level.resize(LEVEL_COLUMN, ' ');
    text += "  " + level + finding.what + "\n";
  }
  if (check.samples && !check.samples->points.empty()) {
    text += "  point  U (block A) smallest..largest    V (block B) smallest..largest\n";
    for (const PointSamples& point : check.samples->points) {
      char line[128];
      // The table shows blocks 0 and 1; SamplesJson lists all BLOCKS_PER_POINT. Widths are
      // minimums, yet even five 11-character integers keep the line well under 128 bytes.
      std::snprintf(line, sizeof line, "  %5d  %12d..%-12d       %12d..%-12d\n", point.point,
                    point.blocks[0].smallest, point.blocks[0].largest, point.blocks[1].smallest,
                    point.blocks[1].largest);
      text += line;
    }
  }
  return text;
}

nlohmann::json CheckAsJson(const RunCheck& check) {
  nlohmann::json findings = nlohmann::json::array();
  for (const Finding& finding : check.findings) {
    nlohmann::json item = {{"level", LevelName(finding.level)}, {"what", finding.what}};
    if (finding.field) {
      item["line"] = finding.field->line;
      item["column"] = finding.field->column;
      item["field"] = finding.field->field;
      // Decoded like the title, because nlohmann's dump throws by default on bytes that are not
      // valid UTF-8.
      item["text"] = runfiles::DecodeCodePage437(finding.field->text);
      item["error"] = finding.field->error;
    }
    // Absent, not an empty array, when the finding names no points; description and samples below
    // are likewise left out when not set.
    if (!finding.points.empty()) item["points"] = finding.points;
    findings.push_back(item);
  }
  nlohmann::json object = {
      {"run", check.run}, {"level", LevelName(WorstLevel(check))}, {"findings", findings}};
  if (check.description) object["description"] = DescriptionJson(*check.description);
  if (check.samples) object["samples"] = SamplesJson(*check.samples);
  return object;
}

}  // namespace archive
