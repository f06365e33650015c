// Computing stored runs again: every run with a stored averages file is averaged by the
// program into a scratch directory of its own, and the result compared with the stored file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "archive/discovery/run_discovery.h"
#include "archive/running/console.h"
#include "archive/running/parallel_runs.h"
#include "runfiles/averages_comparison.h"

namespace archive {

struct Recomputation {
  bool stored = true;  // false: the run has no stored averages file, and nothing was done
  runfiles::Verdict verdict = runfiles::Verdict::NOT_RECOMPUTABLE;
  runfiles::Comparison comparison;
  std::string reason;               // not-recomputable: how the program ended, or why not run
  std::vector<std::string> errors;  // not-recomputable: the program's error lines
  std::string storedText;           // when compared: the stored file's bytes
  std::string recomputedText;       // and those the program wrote again
};

// Calls onResult once for every run: for the runs that need no program, in run order before
// any program starts; for the others as they end. Returns 0, or on an interruption the
// status to end with. When the program cannot be given a scratch directory, nothing is run,
// failure says why, and onResult has been called only for the runs before the first that
// needed one.
int RecomputeStoredRuns(const std::vector<Run>& runs, const std::string& program,
                        const RunLimits& limits, Console& console,
                        const std::function<void(std::size_t, const Recomputation&)>& onResult,
                        std::string& failure);

}  // namespace archive
