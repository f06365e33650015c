// Computing stored runs again in a scratch directory, through the parallel runner.
#include "archive/running/recomputation.h"

#include <filesystem>
#include <system_error>

#include "archive/running/averaging_program.h"
#include "archive/running/leftovers.h"
#include "archive/running/parallel_runs.h"
#include "recordio/file_name_rules.h"
#include "runfiles/stored_averages.h"
#include "runfiles/whole_file.h"
#include "toolos/file_names.h"
#include "toolos/os.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// Runs the averaging program on stored runs, each writing its own file in one scratch directory,
// and compares the outcome with the stored bytes. RecomputeStoredRuns first settles the runs that
// need no program, then hands the rest to RunInParallel, whose end callback calls Judged, deletes
// the output and reports the result. Judged stops at the first failure, be it the process, the new
// file or the stored one, and then leaves the default verdict with a reason. outputs is indexed
// like runs, and each job carries that same index.
Recomputation Judged(const Run& run, const toolos::ChildEnd& end, const std::string& output) {
  Recomputation result;
  std::string stored;
  std::string recomputed;
  std::string reason;
  if (!end.started || !end.exited || end.status != 0) {
    result.reason = HowItEnded(end);
    if (end.started) result.errors = ErrorLines(end.errorOutput, output, run.averages);
  } else if (!runfiles::ReadWholeFile(output, runfiles::LargestAveragesFile(), recomputed,
                                      reason)) {
    result.reason = "no averages file written: " + reason;
  } else if (!runfiles::ReadWholeFile(RunFilePath(run, run.averages),
                                      runfiles::LargestAveragesFile(), stored, reason)) {
    result.reason = run.averages + " cannot be read (" + reason + ")";
  } else {
    result.comparison = runfiles::CompareAverages(stored, recomputed);
    result.verdict = result.comparison.verdict;
    result.storedText = std::move(stored);
    result.recomputedText = std::move(recomputed);
  }
  return result;
}

}  // namespace

int RecomputeStoredRuns(const std::vector<Run>& runs, const std::string& program,
                        const RunLimits& limits, Console& console,
                        const std::function<void(std::size_t, const Recomputation&)>& onResult,
                        std::string& failure) {
  std::string scratch = toolos::MakeScratchDirectory(ScratchDirectoryPrefix(), failure);
  // The 0 does not mean success here: the caller has to look at failure.
  if (scratch.empty()) return 0;
  std::error_code error;
  std::vector<std::string> outputs(runs.size());
  std::vector<ProgramJob> jobs;
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const Run& run = runs[index];
    Recomputation result;
    if (!run.averagesStored) {
      result.stored = false;
      onResult(index, result);
    } else if (!run.problem.empty()) {
      result.reason = "not run: " + run.problem;
      onResult(index, result);
    } else {
      // Named by the run's place, such as "3.tav", so that runs of the same name in different
      // directories do not overwrite each other's output.
      outputs[index] = toolos::NameOf(toolos::PathOf(scratch) / (std::to_string(index) + ".tav"));
      // Jobs are only collected in this loop, so no child is running yet when the scratch
      // directory is removed and the call given up.
      if (outputs[index].size() > recordio::LONGEST_ARGUMENT_NAME) {
        failure = "the temporary directory " + scratch +
                  " has too long a path for the program; set TMPDIR to a shorter one";
        fs::remove_all(toolos::PathOf(scratch), error);
        return 0;
      }
      jobs.push_back({index, AveragingCommand(program, run, outputs[index])});
    }
  }

  // Has to precede RunInParallel, which polls for the interruption and returns, so that the
  // scratch directory is still removed afterwards.
  toolos::CatchInterruptions();
  int interrupted = RunInParallel(
      jobs, limits, console,
      [&](std::size_t index, const toolos::ChildEnd& end) {
        Recomputation result = Judged(runs[index], end, outputs[index]);
        // Judged has already read the bytes into the result. Deleting each output at once keeps
        // the scratch directory from growing with the number of runs; a failure is ignored, since
        // the whole directory goes at the end.
        fs::remove(toolos::PathOf(outputs[index]), error);
        onResult(index, result);
      },
      [](const std::vector<std::size_t>&) {});
  fs::remove_all(toolos::PathOf(scratch), error);
  return interrupted;
}

}  // namespace archive
