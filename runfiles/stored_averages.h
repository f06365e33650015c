// Whether a stored averages file is the complete result of its run, judged from the run
// description alone, before anything is run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runfiles {

// What the run description says that the averages file repeats.
struct RunHeading {
  std::string title;              // the 80 title characters, blank-padded as the program reads them
  std::optional<int> pointCount;  // empty when the count field cannot be read
};

RunHeading ReadRunHeading(std::string_view descriptionText);

enum class StoredState { COMPLETE, INCOMPLETE, FOREIGN };

struct StoredCheck {
  StoredState state = StoredState::FOREIGN;
  std::string detail;  // for the report: "7 of 12 rows", "line 2: another title", ...
};

// Complete: the empty line, the run's title, its count line and the column header, then
// exactly the run's number of rows, every line ending in CR LF. Incomplete: a beginning of
// that. Foreign: anything else.
StoredCheck CheckStoredAverages(std::string_view stored, const RunHeading& heading);

}  // namespace runfiles
