// Computing the stored runs again for verify and repair, and what both tell of it.
#include "archive/verbs/stored_runs_again.h"

#include "archive/verbs/command_line.h"
#include "runfiles/line_text.h"

namespace archive {

// Runs the stored runs through RecomputeStoredRuns, splits the results into those for the caller's
// onStored and those of runs without an averages file, and counts the latter. That count goes back
// in StoredRunsAgain, which StoredRunsSummary later needs to word the totals. A caller has to look
// at endStatus first: once it is set, the complaint has been made.
StoredRunsAgain RecomputeForVerb(
    const std::vector<Run>& runs, const std::string& program, const RunLimits& limits,
    Console& console, const std::function<void(std::size_t, const Recomputation&)>& onStored,
    const std::string& interruptedMessage,
    const std::function<std::string(const Run&)>& unstoredReport) {
  StoredRunsAgain again;
  std::string failure;
  int interrupted = RecomputeStoredRuns(
      runs, program, limits, console,
      [&](std::size_t index, const Recomputation& result) {
        if (result.stored) {
          onStored(index, result);
          return;
        }
        ++again.unstored;
        const Run& run = runs[index];
        console.SetReport(index, {unstoredReport ? unstoredReport(run)
                                                 : runfiles::ShownInLine(run.label) +
                                                       ": no averages file stored\n",
                                  false});
      },
      failure);
  // The failure is tested first, so its complaint and status win if an interruption is reported as
  // well.
  if (!failure.empty()) {
    Complain(failure);
    again.endStatus = EXIT_PROBLEMS;
  } else if (interrupted != 0) {
    console.EraseStatus();
    Complain(interruptedMessage);
    again.endStatus = interrupted;
  }
  return again;
}

std::string StoredRunsSummary(std::size_t runCount, const StoredRunsAgain& again,
                              const std::vector<std::pair<std::size_t, std::string>>& counts) {
  // Of 12 runs with 3 unstored, 9 go into the counted part. The subtraction is unsigned, so
  // runCount must include the unstored runs.
  std::string summary = CountSummary(runCount - again.unstored, counts, true);
  if (again.unstored > 0) {
    summary += "; " + std::to_string(again.unstored) + " without an averages file";
  }
  return summary;
}

}  // namespace archive
