// Whether a stored averages file is the complete result of its run, judged from the run
// description alone, before anything is run. average, verify and the report name a stored
// file with these states.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runfiles/transfer_damage.h"

namespace runfiles {

// What the run description says that the averages file repeats, as the program reads it.
struct RunHeading {
  std::string title;              // the 80 title characters as the program holds them
  std::optional<int> pointCount;  // empty when the program cannot read the count line
  std::string unreadable;         // why it cannot, when it cannot
};

RunHeading ReadRunHeading(std::string_view descriptionText);

enum class StoredState { COMPLETE, TRANSFER_DAMAGE, INCOMPLETE, FOREIGN };

struct StoredCheck {
  StoredState state = StoredState::FOREIGN;
  std::string detail;     // for the report: "7 of 12 rows", "line 2: another title", ...
  TransferDamage damage;  // what a transfer did to it, also beside other states
};

// Complete: the empty line, the run's title, its count line and the column header, then
// exactly the run's number of rows, every line ending in CR LF. Transfer damage: that,
// once the damage of a transfer is undone (detail names the damage). Incomplete: a
// beginning of it. Foreign: anything else.
StoredCheck CheckStoredAverages(std::string_view stored, const RunHeading& heading);

// The most bytes an averages file of a run of pointCount points can have, transfer damage
// included; a larger file is not read.
std::size_t MostAveragesBytes(int pointCount);

// The same for a run of any point count.
std::size_t LargestAveragesFile();

}  // namespace runfiles
