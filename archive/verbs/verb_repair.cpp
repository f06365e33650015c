// traverse-archive repair: a copy of each averages file that a transfer damaged, with the
// damage undone, written only where the copy is byte for byte what the program writes.
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "archive/discovery/run_discovery.h"
#include "archive/running/console.h"
#include "archive/running/recomputation.h"
#include "archive/verbs/command_line.h"
#include "archive/verbs/stored_runs_again.h"
#include "archive/verbs/verbs.h"
#include "runfiles/averages_comparison.h"
#include "runfiles/line_text.h"
#include "runfiles/transfer_damage.h"
#include "toolos/atomic_file.h"
#include "toolos/file_names.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// Recomputes each run that has a stored averages file and, where only transfer damage sets the two
// apart, writes the stored text with that damage undone. Repair resolves the averaging program,
// finds the runs and hands RecomputeForVerb a callback; for each result the callback lets Repaired
// decide, write and report, with CopyPath naming the target. The outcome that Repaired sets
// through its reference is counted, and these counts make the summary and the exit status.
struct RepairOptions {
  RunOptions run;
  std::string to;  // the directory for the copies
  // Exactly one of to and inPlace has to be given; Repair refuses both together as well as
  // neither.
  bool inPlace = false;
};

// The values index OUTCOME_NAMES and the counts in Repair, so a new outcome goes before OUTCOMES,
// which is the size of both arrays, and needs its name at the same position.
enum Outcome : std::size_t { REPAIRED, UNDAMAGED, NOT_REPAIRED, OUTCOMES };
constexpr std::array<const char*, OUTCOMES> OUTCOME_NAMES = {"repaired", "undamaged",
                                                             "not repaired"};

// Where the copy of run's averages file goes: below --to as the run is named (its label's
// directories, then the averages file's own name), or the stored file itself. A root, "."
// and ".." of the label are left out, so that no copy lands outside DIR.
std::string CopyPath(const RepairOptions& options, const Run& run) {
  if (options.inPlace) return RunFilePath(run, run.averages);
  fs::path copy = toolos::PathOf(options.to);
  // Only the label's directories are walked, without its last part: under DIR, "../site/r7.dat"
  // puts the averages file into DIR/site.
  for (const fs::path& part : toolos::PathOf(run.label).parent_path().relative_path()) {
    if (part != "." && part != "..") copy /= part;
  }
  return toolos::NameOf(copy / toolos::PathOf(run.averages));
}

// The report of one run, and its outcome.
Report Repaired(const RepairOptions& options, const Run& run, const Recomputation& result,
                Outcome& outcome) {
  // Set first, so that each early return below counts as a failure unless it says otherwise.
  outcome = NOT_REPAIRED;
  if (result.verdict == runfiles::Verdict::IDENTICAL) {
    outcome = UNDAMAGED;
    return {runfiles::ShownInLine(run.label) + ": identical, nothing to repair\n", false};
  }
  // The remaining verdicts, such as DIFFERENT or TRUNCATED, are reported by name, with the reason
  // in parentheses if there is one, and nothing is written.
  if (result.verdict != runfiles::Verdict::TRANSFER_DAMAGE) {
    std::string why(runfiles::VerdictName(result.verdict));
    if (!result.reason.empty()) why += " (" + result.reason + ")";
    return {runfiles::ShownInLine(run.label) + ": not repaired: " + why + "\n", true};
  }
  // Only a copy that verify would call identical is written.
  std::string undone = runfiles::WithLastLineEnd(runfiles::UndoTransfer(result.storedText));
  // The undone text is made from the stored text alone, so the earlier verdict does not vouch for
  // it. Without this second comparison an imperfect copy could replace the stored file under
  // --in-place.
  if (runfiles::CompareAverages(undone, result.recomputedText).verdict !=
      runfiles::Verdict::IDENTICAL) {
    return {runfiles::ShownInLine(run.label) + ": not repaired: undoing the " +
                runfiles::DamageWords(result.comparison.damage) +
                " does not give the program's file\n",
            true};
  }
  std::string path = CopyPath(options, run);
  // The error_code overload does not throw; a directory that could not be made shows up as a
  // failed write just below.
  std::error_code error;
  fs::create_directories(toolos::PathOf(path).parent_path(), error);
  // The last argument is true only with --in-place, the one case in which an existing file is to
  // be replaced.
  toolos::FileOutcome written = toolos::WriteFileAtomically(path, undone, options.inPlace);
  if (!written.ok) {
    return {runfiles::ShownInLine(run.label) + ": not repaired: " + path +
                ": cannot write: " + written.reason + "\n",
            true};
  }
  // Reached only after a successful write, so a failed one stays NOT_REPAIRED.
  outcome = REPAIRED;
  return {runfiles::ShownInLine(run.label) + ": repaired (" +
              runfiles::DamageWords(result.comparison.damage) + ")" +
              (options.inPlace ? " in place\n" : " into " + path + "\n"),
          false};
}

int Repair(const RepairOptions& options) {
  // Both sides are true when neither option is given and both are false when the two are given
  // together, so equality catches the two misuses at once.
  if (options.to.empty() == !options.inPlace) {
    return UsageError("repair: give --to DIR for copies, or --in-place");
  }
  int status = EXIT_OK;
  std::string program = AveragingProgramFor(options.run, status);
  // An empty program means that none can be run; status then holds the exit status to return.
  if (program.empty()) return status;
  RunList list = FindRuns(options.run.paths, options.run.recursive, options.run.shard);
  bool found = TellWhatWasFound(list);

  Console console(list.runs.size(), options.run.quiet);
  std::array<std::size_t, OUTCOMES> counts{};
  StoredRunsAgain again = RecomputeForVerb(
      list.runs, program, options.run.Limits(), console,
      [&](std::size_t index, const Recomputation& result) {
        Outcome outcome = NOT_REPAIRED;
        // The copy is written inside this call, as each result arrives, so an interruption leaves
        // the copies made up to then. The call also sets outcome and has to come before the count.
        console.SetReport(index, Repaired(options, list.runs[index], result, outcome));
        ++counts[outcome];
      },
      "interrupted; the copies written so far are whole");
  if (again.endStatus) return *again.endStatus;
  std::vector<std::pair<std::size_t, std::string>> named;
  for (std::size_t outcome = 0; outcome < OUTCOMES; ++outcome) {
    named.emplace_back(counts[outcome], OUTCOME_NAMES[outcome]);
  }
  std::string summary = StoredRunsSummary(list.runs.size(), again, named);
  // Asked before the summary for the runs' reports and again after it for the summary line itself.
  if (console.OutputFailed()) return EXIT_PROBLEMS;
  console.PrintLine(summary);
  if (console.OutputFailed()) return EXIT_PROBLEMS;
  // Undamaged files do no harm here, but one unrepaired file among many repaired ones is enough
  // for EXIT_PROBLEMS, and so is a path without runs.
  return found && counts[NOT_REPAIRED] == 0 ? EXIT_OK : EXIT_PROBLEMS;
}

}  // namespace

Verb AddRepairVerb(CLI::App& tool) {
  // Parsing fills the options after this function has returned, so they live on the heap and the
  // action's copy of the pointer keeps them alive.
  auto options = std::make_shared<RepairOptions>();
  CLI::App* command = tool.add_subcommand(
      "repair",
      "Undoes the transfer damage of stored averages files.\n"
      "\n"
      "Computes every run with a stored averages file again, as verify does, and for each\n"
      "file with transfer damage (LF instead of CR LF, a trailing Ctrl-Z, NUL padding)\n"
      "writes the file with the damage undone: CR LF restored, the trailing Ctrl-Z and NUL\n"
      "removed. A copy is written only where it is then identical to the program's file;\n"
      "copies go below --to DIR, never over the stored file unless --in-place is given.");
  command->footer(
      ExitStatusText("  0  every damaged file was repaired (or none was damaged)\n"
                     "  1  some file could not be repaired, or a path holds no run\n"));
  AddRunOptions(*command, options->run);
  command
      ->add_option("--to", options->to,
                   "write each repaired file below DIR, as the run is named (never "
                   "replacing a file there)")
      ->option_text("DIR");
  command->add_flag("--in-place", options->inPlace,
                    "replace each damaged stored file by its repaired copy instead");
  return {command, [options] { return Repair(*options); }};
}

}  // namespace archive
