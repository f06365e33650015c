// Looking into one run before or after averaging: what its files hold and what is wrong
// with them, as findings of three levels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/checks/sample_scan.h"
#include "runfiles/description_reader.h"

namespace archive {

enum class Level : std::uint8_t { OK, WARNING, ERROR };

std::string_view LevelName(Level level);

struct Finding {
  Level level = Level::OK;
  std::string what;                             // one sentence, UTF-8
  std::optional<runfiles::FieldFailure> field;  // a field or line that the program cannot read
  std::vector<int> points;                      // the points it concerns, if any
};

// The files of one run; an empty name means the file does not exist.
struct RunFiles {
  std::string label;        // how the run is named in reports
  std::string description;  // NAME.DT1
  std::string samples;      // NAME.DT2
  std::string averages;     // NAME.TAV
  std::string problem;      // why the program cannot be given the run, in average's words
};

struct RunCheck {
  std::string run;
  std::optional<runfiles::DescriptionReading> description;  // empty when the file cannot be read
  std::optional<SampleScan> samples;                        // empty when there is none to scan
  std::vector<Finding> findings;
};

Level WorstLevel(const RunCheck& check);

// Checks the run description, the sample file against it, and the averages file if there
// is one.
RunCheck CheckRun(const RunFiles& files);

// The findings about each part, for checking contents that are already at hand.
void CheckDescription(const runfiles::DescriptionReading& reading, std::vector<Finding>& findings);
void CheckSamples(const SampleScan& scan, int pointCount, std::vector<Finding>& findings);
void CheckAverages(std::string_view averagesText, const runfiles::DescriptionReading* reading,
                   std::vector<Finding>& findings);

// A 32-bit real as its shortest decimal that reads back to the same value.
std::string ShortestDecimal(float value);

}  // namespace archive
