// Running the program on many runs at once, at most a given number at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "archive/running/console.h"
#include "archive/running/run_limits.h"
#include "toolos/os.h"

namespace archive {

struct ProgramJob {
  std::size_t index = 0;  // the run's place in the run order
  toolos::ChildCommand command;
};

// Starts the jobs in order, at most limits.parallel at a time, and hands each end to onEnd
// as it comes, while the console's status line runs. Returns 0, or on an interruption the
// status to end with. On an interruption, and when the console can no longer write its
// reports, the running children are killed and onInterrupt is called with the indexes of
// the jobs that did not end.
int RunInParallel(const std::vector<ProgramJob>& jobs, const RunLimits& limits, Console& console,
                  const std::function<void(std::size_t index, const toolos::ChildEnd&)>& onEnd,
                  const std::function<void(const std::vector<std::size_t>&)>& onInterrupt);

// The number of cores, as the default of -j.
unsigned DefaultParallelRuns();

}  // namespace archive
