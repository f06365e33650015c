// The verdicts of verify for the archive report, from the runs computed again.
#include "archive/verbs/report_verification.h"

#include "archive/running/recomputation.h"

namespace archive {
namespace {

// Recomputes the stored runs and turns each result into a level, a text to show and the bare
// verdict name. VerifyForReport hands RecomputeStoredRuns a callback that sends a result to
// NotRecomputable or to Judged and puts the answer in the slot of the run's index, so the verdicts
// keep the runs' order however the results arrive. A failure text left behind afterwards becomes
// the reason of the stored runs that still have no verdict.
Level LevelOf(runfiles::Verdict verdict) {
  switch (verdict) {
    case runfiles::Verdict::IDENTICAL:
      return Level::OK;
    case runfiles::Verdict::TRANSFER_DAMAGE:
      return Level::WARNING;
    // A verdict not named above counts as an error, so one added to the enum later is one too
    // until it gets a case here.
    default:
      return Level::ERROR;
  }
}

VerifyVerdict Judged(const runfiles::Comparison& comparison) {
  std::string text(runfiles::VerdictName(comparison.verdict));
  switch (comparison.verdict) {
    // With 3 differing rows of 40 expected, " (3 of 40 rows)" follows the verdict's name.
    case runfiles::Verdict::DIFFERENT:
      text += " (" + std::to_string(comparison.differingRows) + " of " +
              std::to_string(comparison.expectedRows) + " rows)";
      break;
    // This counts the rows that are there, not the missing ones: 25 stored of 40 expected give "25
    // of 40".
    case runfiles::Verdict::TRUNCATED:
      text += " (" + std::to_string(comparison.storedRows) + " of " +
              std::to_string(comparison.expectedRows) + " rows)";
      break;
    case runfiles::Verdict::HEADER_DIFFERENT:
      text +=
          " (line " + std::to_string(comparison.headerLine) + ", " + comparison.headerWhat + ")";
      break;
    default:
      break;
  }
  return {LevelOf(comparison.verdict), text,
          std::string(runfiles::VerdictName(comparison.verdict))};
}

VerifyVerdict NotRecomputable(const std::string& why) {
  std::string name(runfiles::VerdictName(runfiles::Verdict::NOT_RECOMPUTABLE));
  return {Level::ERROR, name + " (" + why + ")", name};
}

}  // namespace

std::vector<std::optional<VerifyVerdict>> VerifyForReport(const std::vector<Run>& runs,
                                                          const std::string& program,
                                                          const RunLimits& limits,
                                                          int& interrupted) {
  std::vector<std::optional<VerifyVerdict>> verdicts(runs.size());
  Console console(runs.size(), true);
  std::string failure;
  interrupted = RecomputeStoredRuns(
      runs, program, limits, console,
      [&](std::size_t index, const Recomputation& result) {
        if (!result.stored) return;
        // This verdict is told from its reason instead of the comparison, so it must be sorted out
        // before Judged.
        verdicts[index] = result.verdict == runfiles::Verdict::NOT_RECOMPUTABLE
                              ? NotRecomputable(result.reason)
                              : Judged(result.comparison);
      },
      failure);
  console.EraseStatus();
  // Without a scratch directory no run is computed again, and each says why.
  for (std::size_t index = 0; index < runs.size(); ++index) {
    // Slots already filled keep their verdict, and a run without an averages file stays empty even
    // when there is a failure.
    if (!failure.empty() && runs[index].averagesStored && !verdicts[index]) {
      verdicts[index] = NotRecomputable(failure);
    }
  }
  return verdicts;
}

}  // namespace archive
