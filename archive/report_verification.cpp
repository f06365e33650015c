// Computing runs again for the report, through the tool's parallel runner and comparison.
#include "archive/report_verification.h"

#include <filesystem>
#include <system_error>

#include "archive/averages_comparison.h"
#include "archive/averaging_program.h"
#include "archive/console.h"
#include "archive/os.h"
#include "archive/parallel_runs.h"
#include "archive/run_files.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// Computes stored averages again and turns each comparison into a level and a text for the report.
// VerifyForReport settles at once the runs that cannot be computed, queues the others as jobs that
// write into a scratch directory, and judges each result in the callback that receives its child's
// end. Verdicts and outputs are indexed like the runs, and each job carries that index. A verdict
// left empty means that the run has no stored averages or that its job never reported.
Level LevelOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::IDENTICAL:
      return Level::OK;
    case Verdict::TRANSFER_DAMAGE:
      return Level::WARNING;
    // Any verdict not named above counts as an error, so a newly added one does too until it gets
    // a case here.
    default:
      return Level::ERROR;
  }
}

// With 3 differing rows of 40 expected, the text is the verdict's name and " (3 of 40 rows)";
// verdicts without details keep the bare name.
VerifyVerdict Judged(const Comparison& comparison) {
  std::string text(VerdictName(comparison.verdict));
  switch (comparison.verdict) {
    case Verdict::DIFFERENT:
      text += " (" + std::to_string(comparison.differingRows) + " of " +
              std::to_string(comparison.expectedRows) + " rows)";
      break;
    case Verdict::TRUNCATED:
      text += " (" + std::to_string(comparison.storedRows) + " of " +
              std::to_string(comparison.expectedRows) + " rows)";
      break;
    case Verdict::HEADER_DIFFERENT:
      text +=
          " (line " + std::to_string(comparison.headerLine) + ", " + comparison.headerWhat + ")";
      break;
    default:
      break;
  }
  return {LevelOf(comparison.verdict), text};
}

VerifyVerdict NotRecomputable(const std::string& why) {
  return {Level::ERROR, std::string(VerdictName(Verdict::NOT_RECOMPUTABLE)) + " (" + why + ")"};
}

// A directory of this process's own, for the results computed again.
std::string ScratchDirectory() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  // create_directory returns false without an error when the directory exists already, so a
  // leftover of an earlier process with the same number only leads to the next attempt. A real
  // error ends the loop, and the empty result then means that there is no scratch directory.
  for (unsigned attempt = 0; !error && attempt < 100; ++attempt) {
    fs::path path =
        base / ("ta-report-" + std::to_string(os::ProcessNumber()) + "-" + std::to_string(attempt));
    if (fs::create_directory(path, error)) return fs::absolute(path, error).string();
  }
  return {};
}

}  // namespace

std::vector<std::optional<VerifyVerdict>> VerifyForReport(const std::vector<Run>& runs,
                                                          const std::string& program,
                                                          unsigned parallel, int& interrupted) {
  std::vector<std::optional<VerifyVerdict>> verdicts(runs.size());
  interrupted = 0;
  std::string scratch = ScratchDirectory();
  std::vector<std::string> outputs(runs.size());
  std::vector<ProgramJob> jobs;
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const Run& run = runs[index];
    if (!run.averagesStored) continue;
    if (!run.problem.empty()) {
      verdicts[index] = NotRecomputable("not run: " + run.problem);
    } else if (scratch.empty()) {
      verdicts[index] = NotRecomputable("no temporary directory");
    } else {
      // Named by index, because runs in different directories may use the same averages name.
      outputs[index] = (fs::path(scratch) / (std::to_string(index) + ".tav")).string();
      jobs.push_back({index, AveragingCommand(program, run, outputs[index])});
    }
  }
  if (jobs.empty()) {
    std::error_code ignored;
    if (!scratch.empty()) fs::remove_all(scratch, ignored);
    return verdicts;
  }
  os::CatchInterruptions();
  Console console(runs.size(), true);
  interrupted = RunInParallel(
      jobs, parallel > 0 ? parallel : DefaultParallelRuns(), console,
      [&](std::size_t index, const os::ChildEnd& end) {
        std::string stored;
        std::string recomputed;
        std::string reason;
        if (!end.started || !end.exited || end.status != 0) {
          verdicts[index] = NotRecomputable(HowItEnded(end));
        } else if (!ReadWholeFile(outputs[index], recomputed, reason) ||
                   !ReadWholeFile(RunFilePath(runs[index], runs[index].averages), stored, reason)) {
          verdicts[index] = NotRecomputable(reason);
        } else {
          verdicts[index] = Judged(CompareAverages(stored, recomputed));
        }
        std::error_code ignored;
        // Removed as soon as it is judged, so that the results of a large archive do not pile up
        // on the disk.
        fs::remove(outputs[index], ignored);
      },
      [](const std::vector<std::size_t>&) {});
  console.EraseStatus();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return verdicts;
}

}  // namespace archive
