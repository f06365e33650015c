// The loop that keeps the given number of program runs going.
#include "archive/running/parallel_runs.h"

#include <set>
#include <thread>

namespace archive {
namespace {

// Keeps up to the allowed number of child processes going and handles their ends one at a time on
// the calling thread. The state is next, the first job not yet started, and running, the jobs
// under way. The wait gives up after this tick, so that interruptions are noticed and the status
// line moves even while no child ends.
constexpr auto STATUS_TICK = std::chrono::milliseconds(200);

}  // namespace

int RunInParallel(const std::vector<ProgramJob>& jobs, const RunLimits& limits, Console& console,
                  const std::function<void(std::size_t index, const toolos::ChildEnd&)>& onEnd,
                  const std::function<void(const std::vector<std::size_t>&)>& onInterrupt) {
  const unsigned parallel = limits.parallel > 0 ? limits.parallel : DefaultParallelRuns();
  std::size_t next = 0;
  std::set<std::size_t> running;  // positions in jobs
  while (next < jobs.size() || !running.empty()) {
    int interrupted = toolos::InterruptionExitStatus();
    // Only running jobs are handed to onInterrupt, not those still waiting to start. When just the
    // console failed, the result is 0.
    if (interrupted != 0 || console.OutputFailed()) {
      toolos::KillChildren();
      std::vector<std::size_t> unfinished;
      for (std::size_t position : running) unfinished.push_back(jobs[position].index);
      onInterrupt(unfinished);
      return interrupted;
    }
    auto startMore = [&] {
      while (next < jobs.size() && running.size() < parallel) {
        toolos::ChildCommand command = jobs[next].command;
        command.timeLimit = limits.timeLimit;
        // The tag is the position in jobs, not the run index: if jobs holds runs 0, 2 and 5, run 5
        // has tag 2.
        toolos::StartChild(command, next);
        running.insert(next++);
      }
    };
    startMore();
    std::optional<toolos::ChildEnd> end = toolos::WaitForChild(STATUS_TICK);
    if (end) {
      // Frees the slot, without which startMore would start nothing at full load.
      running.erase(end->tag);
      // The next child first, so that it runs while this one's end is looked at.
      if (toolos::InterruptionExitStatus() == 0 && !console.OutputFailed()) startMore();
      onEnd(jobs[end->tag].index, *end);
    } else {
      console.ShowProgress();
    }
  }
  return toolos::InterruptionExitStatus();
}

unsigned DefaultParallelRuns() {
  // The standard lets this return 0 when the number is unknown.
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace archive
