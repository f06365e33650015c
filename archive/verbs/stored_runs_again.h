// What verify and repair tell alike while they compute the stored runs again: a run without
// an averages file, no scratch directory, an interruption, and the summary's counts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/discovery/run_discovery.h"
#include "archive/running/console.h"
#include "archive/running/recomputation.h"
#include "archive/running/run_limits.h"

namespace archive {

struct StoredRunsAgain {
  std::size_t unstored = 0;  // runs without a stored averages file
  // Set when the verb ends at once, after the complaint: EXIT_PROBLEMS without a scratch
  // directory, the interruption's status after an interruption.
  std::optional<int> endStatus;
};

// Hands the result of each run with a stored averages file to onStored; a run without one
// is reported through console as unstoredReport tells it (by default a line saying so,
// never a problem). After an interruption the status line is erased and interruptedMessage
// is the complaint.
StoredRunsAgain RecomputeForVerb(
    const std::vector<Run>& runs, const std::string& program, const RunLimits& limits,
    Console& console, const std::function<void(std::size_t, const Recomputation&)>& onStored,
    const std::string& interruptedMessage,
    const std::function<std::string(const Run&)>& unstoredReport = {});

// "12 runs: 9 identical, ...; 3 without an averages file": the counts of the runs computed
// again, every one shown, then the runs without an averages file when there are any.
std::string StoredRunsSummary(std::size_t runCount, const StoredRunsAgain& again,
                              const std::vector<std::pair<std::size_t, std::string>>& counts);

}  // namespace archive
