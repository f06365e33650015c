// traverse-archive average: every run without a complete averages file is averaged, and
// its file appears only when whole.
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/discovery/run_discovery.h"
#include "archive/running/atomic_result.h"
#include "archive/running/averaging_program.h"
#include "archive/running/leftovers.h"
#include "archive/running/parallel_runs.h"
#include "archive/verbs/command_line.h"
#include "archive/verbs/verbs.h"
#include "runfiles/line_text.h"
#include "runfiles/stored_averages.h"
#include "runfiles/whole_file.h"
#include "toolos/os.h"

namespace archive {
namespace {

// A name as it may stand in a report line.
std::string Shown(const std::string& name) { return runfiles::ShownInLine(name); }

// Said when --no-wait finds another average at work in a directory.
constexpr int EXIT_BUSY = 4;

// Averages the runs that have no averages file and reports on those that have one. Average locks
// the runs' directories, settles what needs no program, and hands the rest to RunInParallel as
// jobs that write to temporary names. As each job ends, its callback publishes the temporary file
// or removes it and reports the outcome. The list of runs, the temporaries and the job indexes
// share one numbering, and each settled run is counted once in the Tally, from which the summary
// and the exit status come.
struct AverageOptions {
  RunOptions run;
  bool noWait = false;
  bool sync = true;
  bool json = false;
  bool acceptTransferDamage = false;
};

// The values index Tally::counts and both name tables, so a new outcome goes before OUTCOMES,
// which is their number, and needs a name at the same position in each table.
enum Outcome : std::size_t {
  AVERAGED,
  SKIPPED,
  FAILED,
  TIMED_OUT,
  NOT_STARTED,
  NOT_RUN,
  INCOMPLETE,
  TRANSFER_DAMAGED,
  FOREIGN,
  OUTCOMES
};
// A table with too few names would still compile and leave a null pointer at its end.
constexpr std::array<const char*, OUTCOMES> OUTCOME_NAMES = {
    "averaged", "skipped",    "failed",          "timed out", "not started",
    "not run",  "incomplete", "transfer damage", "foreign"};
// These are the names for programs that read the JSON lines: the same words in the same order,
// with hyphens where the plain names have spaces.
constexpr std::array<const char*, OUTCOMES> OUTCOME_JSON_NAMES = {
    "averaged", "skipped",    "failed",          "timed-out", "not-started",
    "not-run",  "incomplete", "transfer-damage", "foreign"};

struct Tally {
  std::array<std::size_t, OUTCOMES> counts{};
  // With 5 averaged, 2 skipped and 1 failed, 7 is compared with 8 and the tally is not clean. With
  // no runs at all 0 equals 0, so an empty list is clean here and has to be caught by other means.
  bool Clean() const { return counts[AVERAGED] + counts[SKIPPED] == Total(); }
  std::size_t Total() const {
    std::size_t total = 0;
    for (std::size_t count : counts) total += count;
    return total;
  }
};

std::string Summary(const Tally& tally, std::size_t runs, std::size_t leftovers) {
  std::vector<std::pair<std::size_t, std::string>> counts;
  // Outcomes that did not occur are passed on with a count of 0, in the order of the enum; what to
  // do with them is left to CountSummary.
  for (std::size_t outcome = 0; outcome < OUTCOMES; ++outcome) {
    counts.emplace_back(tally.counts[outcome], OUTCOME_NAMES[outcome]);
  }
  return CountSummary(runs, counts) + LeftoverSummary(leftovers);
}

// How a run went: its outcome, the plain report's lines, and the details for --json.
struct RunResult {
  Outcome outcome = NOT_RUN;
  std::string text;
  nlohmann::ordered_json details = nlohmann::ordered_json::object();
};

RunResult Result(Outcome outcome, std::string text,
                 nlohmann::ordered_json details = nlohmann::ordered_json::object()) {
  return {outcome, std::move(text), std::move(details)};
}

// One JSON object per run, its fields in a fixed order: run, outcome, then the details.
std::string JsonLine(const Run& run, const RunResult& result) {
  nlohmann::ordered_json object;
  object["run"] = run.label;
  object["outcome"] = OUTCOME_JSON_NAMES[result.outcome];
  object["averages"] = run.averages;
  // A detail called run, outcome or averages would overwrite the field set above, so the details
  // must use other keys. Details that are still null add nothing.
  for (const auto& [key, value] : result.details.items()) object[key] = value;
  // File names are bytes; any that are not UTF-8 are shown with replacement characters.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The second value marks the report as a problem, which holds for each outcome but averaged and
// skipped, the same two that Tally::Clean accepts.
Report Told(const Run& run, const RunResult& result, bool json) {
  return {json ? JsonLine(run, result) : result.text,
          result.outcome != AVERAGED && result.outcome != SKIPPED};
}

// A run whose averages file is stored: skipped when it is complete, or with
// --accept-transfer-damage complete but for a transfer's damage.
RunResult CheckStored(const Run& run, bool acceptTransferDamage) {
  std::string description;
  std::string stored;
  std::string reason;
  // The description comes first because its point count sets how large an averages file may be and
  // what the stored text is checked against.
  if (!runfiles::ReadWholeFile(RunFilePath(run, run.description), runfiles::MOST_DESCRIPTION_BYTES,
                               description, reason)) {
    std::string why = Shown(run.description) + " cannot be read (" + reason + ")";
    return Result(NOT_RUN, Shown(run.label) + ": not run (" + why + ")\n", {{"reason", why}});
  }
  runfiles::RunHeading heading = runfiles::ReadRunHeading(description);
  // Without a readable point count the limit is the largest averages file there can be, so that
  // the stored file can still be read and judged.
  std::size_t largest = heading.pointCount ? runfiles::MostAveragesBytes(*heading.pointCount)
                                           : runfiles::LargestAveragesFile();
  if (!runfiles::ReadWholeFile(RunFilePath(run, run.averages), largest, stored, reason)) {
    std::string why = Shown(run.averages) + " cannot be read (" + reason + ")";
    return Result(NOT_RUN, Shown(run.label) + ": not run (" + why + ")\n", {{"reason", why}});
  }
  runfiles::StoredCheck check = runfiles::CheckStoredAverages(stored, heading);
  nlohmann::ordered_json details;
  // The damage is noted before the state is looked at, so incomplete and foreign files carry it in
  // the JSON details too, beside their reason.
  if (check.damage.Any()) details["damage"] = runfiles::DamageKeys(check.damage);
  switch (check.state) {
    case runfiles::StoredState::COMPLETE:
      return Result(SKIPPED,
                    Shown(run.label) + ": skipped (" + Shown(run.averages) + " is complete)\n");
    case runfiles::StoredState::TRANSFER_DAMAGE:
      // The option changes the outcome from a problem to a skip, but the text and the details
      // still name the damage.
      if (acceptTransferDamage) {
        return Result(SKIPPED,
                      Shown(run.label) + ": skipped (" + Shown(run.averages) +
                          " is complete but for transfer damage (" + check.detail + "))\n",
                      details);
      }
      return Result(TRANSFER_DAMAGED,
                    Shown(run.label) + ": " + Shown(run.averages) + " has transfer damage (" +
                        check.detail + "), left as it is\n",
                    details);
    case runfiles::StoredState::INCOMPLETE:
      details["reason"] = check.detail;
      return Result(INCOMPLETE,
                    Shown(run.label) + ": incomplete " + Shown(run.averages) + " (" + check.detail +
                        "), left as it is\n",
                    details);
    default:
      details["reason"] = check.detail;
      return Result(FOREIGN,
                    Shown(run.label) + ": " + Shown(run.averages) +
                        " is not this run's averages file (" + check.detail + "), left as it is\n",
                    details);
  }
}

// Some other program stored the file first; a complete one is as good as the own one.
RunResult Appeared(const Run& run, bool acceptTransferDamage) {
  nlohmann::ordered_json details = {{"appeared_meanwhile", true}};
  // The file is judged by the same rules as one that was there from the start, so with
  // --accept-transfer-damage a file with such damage is skipped here too. Any other outcome makes
  // the run failed, since its own result was not stored.
  if (CheckStored(run, acceptTransferDamage).outcome == SKIPPED) {
    return Result(SKIPPED,
                  Shown(run.label) + ": skipped (" + Shown(run.averages) +
                      " appeared in the meantime, complete)\n",
                  details);
  }
  return Result(FAILED,
                Shown(run.label) + ": not stored: " + Shown(run.averages) +
                    " appeared in the meantime and is left as it is\n",
                details);
}

RunResult Failure(const Run& run, const toolos::ChildEnd& end, const std::string& temporary) {
  // A program that never started has no exit status or signal to tell, so this case leaves before
  // those are read.
  if (!end.started) {
    return Result(NOT_STARTED, Shown(run.label) + ": not started (" + end.errorOutput + ")\n",
                  {{"reason", end.errorOutput}});
  }
  std::string text;
  nlohmann::ordered_json details;
  Outcome outcome = FAILED;
  // The timeout is tested before the way the program ended, so the run is told as timed out and
  // not by whatever ended the process.
  if (end.timedOut) {
    outcome = TIMED_OUT;
    text = Shown(run.label) + ": timed out (killed)\n";
    details["reason"] = "timed out (killed)";
  } else {
    text = Shown(run.label) + ": failed (" + HowItEnded(end) + ")\n";
    details["reason"] = HowItEnded(end);
    // The same number is filed under the key that says what it is: an exit with 2 gives "status":
    // 2, an end by signal 9 gives "signal": 9.
    details[end.exited ? "status" : "signal"] = end.status;
  }
  std::vector<std::string> errors = ErrorLines(end.errorOutput, temporary, run.averages);
  for (const std::string& line : errors) text += "    " + line + "\n";
  details["errors"] = errors;
  return Result(outcome, text, details);
}

// Called after the program ended with status 0, which alone does not make a run averaged: the
// outcome depends on whether the temporary file could take the final name. In the text the names
// go through Shown, while the JSON reason keeps them raw, as JsonLine deals with odd bytes itself.
RunResult Published(const Run& run, const std::string& temporary, bool sync,
                    bool acceptTransferDamage) {
  std::string reason;
  switch (PublishResult(run.directory, temporary, run.averages, sync, reason)) {
    case Publication::STORED:
      return Result(AVERAGED, Shown(run.label) + ": averaged\n");
    case Publication::APPEARED_MEANWHILE:
      return Appeared(run, acceptTransferDamage);
    case Publication::NOT_WRITTEN:
      return Result(FAILED,
                    Shown(run.label) + ": failed (status 0, but no averages file was written)\n",
                    {{"reason", "status 0, but no averages file was written"}});
    default:
      return Result(FAILED,
                    Shown(run.label) + ": failed (cannot name the result " + Shown(run.averages) +
                        ": " + reason + ")\n",
                    {{"reason", "cannot name the result " + run.averages + ": " + reason}});
  }
}

// Puts the new names of each directory on the disk, once after the last of them.
bool SyncDirectories(const std::set<std::string>& directories) {
  // One directory that cannot be flushed does not keep the others from being tried. The runs in it
  // still count as averaged, but the verb then ends with EXIT_PROBLEMS.
  bool synced = true;
  for (const std::string& directory : directories) {
    std::string reason;
    if (!toolos::SyncDirectory(directory, reason)) {
      Complain(directory + ": the new averages files' names are not flushed to the disk (" +
               reason + ")");
      synced = false;
    }
  }
  return synced;
}

// Takes the lock of each directory of the runs, in one order so that two tools on
// overlapping trees cannot each wait for the other; shared by the parts of a shard, which
// never take the same run. EXIT_OK, or the status to end with.
int LockDirectories(const RunList& list, bool wait, bool shared, std::set<std::string>& locked) {
  // The set both sorts the directories and drops repeats: runs in b, a and b lead to one lock on
  // a, then one on b.
  std::set<std::string> directories;
  for (const Run& run : list.runs) directories.insert(run.directory);
  for (const std::string& directory : directories) {
    // The caller keeps this set from one pass to the next, so a directory dealt with earlier is
    // not locked a second time.
    if (!locked.insert(directory).second) continue;
    unsigned long holder = 0;
    std::string reason;
    // The first try does not wait, so that the holder can be named in a message before the second
    // call blocks.
    toolos::LockOutcome outcome = toolos::LockDirectory(directory, false, shared, holder, reason);
    if (outcome == toolos::LockOutcome::HELD_ELSEWHERE) {
      std::string who = holder != 0 ? "process " + std::to_string(holder) : "another process";
      if (!wait) {
        Complain(directory + ": " + who + " is averaging there; not waiting (--no-wait)");
        return EXIT_BUSY;
      }
      Complain(directory + ": " + who + " is averaging there; waiting for it to end");
      // The outcome is replaced, so a wait that ends in a failure is still told below.
      outcome = toolos::LockDirectory(directory, true, shared, holder, reason);
    }
    // A failed lock is no reason to stop: the verb goes on after the message, and the directory
    // stays in the set, so it is neither tried nor complained about again.
    if (outcome == toolos::LockOutcome::FAILED) {
      Complain(directory + ": cannot lock (" + reason + "); averaging without the lock");
    }
  }
  return EXIT_OK;
}

// The runs, found again once their directories are locked, so that what another average
// stored before it let go is seen as stored.
int FindRunsLocked(const RunOptions& options, bool wait, RunList& list) {
  std::set<std::string> locked;
  // Ends when a pass meets no new directory. If the first pass locks a and b and the second search
  // also finds runs in c, c is locked and a third search follows. The list handed back was thus
  // found after each of its directories had been dealt with.
  for (;;) {
    list = FindRuns(options.paths, options.recursive, options.shard);
    std::size_t before = locked.size();
    if (int status = LockDirectories(list, wait, options.shard.parts > 1, locked)) return status;
    if (locked.size() == before) return EXIT_OK;
  }
}

int Average(const AverageOptions& options) {
  int status = EXIT_OK;
  std::string program = AveragingProgramFor(options.run, status);
  // An empty program name means that none can be used; the status to end with was set by the call
  // above.
  if (program.empty()) return status;
  RunList list;
  if (int busy = FindRunsLocked(options.run, !options.noWait, list)) return busy;
  bool found = TellWhatWasFound(list);
  // Comes after the locks, so a wait for another average takes place before this handling is set
  // up.
  toolos::CatchInterruptions();

  // With --json the quiet option has no effect here.
  Console console(list.runs.size(), options.run.quiet && !options.json);
  // This must come before the jobs start, or the temporaries that they are writing could be taken
  // for leftovers.
  Leftovers leftovers = RemoveLeftovers(RunDirectories(list.runs), false);
  // Standard output holds only the JSON objects in JSON mode.
  for (const std::string& line : leftovers.lines) console.PrintLine(line, options.json);
  Tally tally;
  // Has one entry per run, not per job; it stays empty for a run that is settled without starting
  // the program.
  std::vector<std::string> temporaries(list.runs.size());
  std::set<std::string> namedIn;  // the directories that got a new averages file
  std::vector<ProgramJob> jobs;
  for (std::size_t index = 0; index < list.runs.size(); ++index) {
    const Run& run = list.runs[index];
    RunResult result;
    // A run with a problem is turned away first, even if it has an averages file.
    if (!run.problem.empty()) {
      result = Result(NOT_RUN, Shown(run.label) + ": not run (" + Shown(run.problem) + ")\n",
                      {{"reason", run.problem}});
    } else if (run.averagesStored) {
      result = CheckStored(run, options.acceptTransferDamage);
    } else {
      temporaries[index] = TemporaryName(run.directory, index);
      jobs.push_back({index, AveragingCommand(program, run, temporaries[index])});
      // The outcome is not known yet; the callback below makes the report and counts the run when
      // its job ends.
      continue;
    }
    console.SetReport(index, Told(run, result, options.json));
    ++tally.counts[result.outcome];
  }

  // The indexes in both callbacks are positions in list.runs, not in jobs: if run 0 is already
  // averaged, the first job carries index 1.
  int interrupted = RunInParallel(
      jobs, options.run.Limits(), console,
      [&](std::size_t index, const toolos::ChildEnd& end) {
        const Run& run = list.runs[index];
        // Status 0 counts only for a program that started, exited by itself and was not timed out.
        bool succeeded = end.started && end.exited && end.status == 0 && !end.timedOut;
        // Failure needs just the name of the temporary file, so the file can go before the report
        // is made.
        if (!succeeded) RemoveTemporary(run.directory, temporaries[index]);
        RunResult result = succeeded ? Published(run, temporaries[index], options.sync,
                                                 options.acceptTransferDamage)
                                     : Failure(run, end, temporaries[index]);
        console.SetReport(index, Told(run, result, options.json));
        if (result.outcome == AVERAGED) namedIn.insert(run.directory);
        ++tally.counts[result.outcome];
      },
      [&](const std::vector<std::size_t>& unfinished) {
        for (std::size_t index : unfinished) {
          RemoveTemporary(list.runs[index].directory, temporaries[index]);
        }
      });
  // Done before the interruption is looked at, so that files published before it are flushed as
  // well.
  bool synced = !options.sync || SyncDirectories(namedIn);
  if (interrupted != 0) {
    console.EraseStatus();
    Complain("interrupted; the runs not finished are left as they were");
    return interrupted;
  }
  // Checked before the summary is written, because the reports of the runs may already have failed
  // to get out.
  if (console.OutputFailed()) return EXIT_PROBLEMS;
  console.PrintLine(Summary(tally, list.runs.size(), leftovers.removed), options.json);
  if (console.OutputFailed()) return EXIT_PROBLEMS;
  // The three conditions are separate: a list whose runs were all averaged still ends with
  // EXIT_PROBLEMS when a directory could not be flushed.
  return tally.Clean() && found && synced ? EXIT_OK : EXIT_PROBLEMS;
}

}  // namespace

Verb AddAverageVerb(CLI::App& tool) {
  // The parser keeps references to these fields and fills them after this function has returned;
  // the shared pointer held by the returned action keeps them alive until then.
  auto options = std::make_shared<AverageOptions>();
  CLI::App* command = tool.add_subcommand(
      "average",
      "Averages the runs that have no complete averages file yet.\n"
      "\n"
      "Averages every run (NAME.DT1 with NAME.DT2) that has no averages file yet into\n"
      "NAME.TAV, several runs at a time. The averages file appears under its name only\n"
      "when it is complete, and an existing file is never replaced: a complete one is\n"
      "skipped, an incomplete or foreign one is reported and left as it is. One average\n"
      "at a time works in a directory; another one waits for it.");
  command->footer(
      ExitStatusText("  0  every run was averaged or skipped\n"
                     "  1  some run failed, was not run, or has an incomplete, damaged or foreign\n"
                     "     file\n"
                     "  4  with --no-wait: another average was at work in a directory\n"));
  AddRunOptions(*command, options->run);
  command->add_flag("--no-wait", options->noWait,
                    "end at once (status 4) when another average is at work in a directory, "
                    "instead of waiting for it");
  command->add_flag("--accept-transfer-damage", options->acceptTransferDamage,
                    "count a stored file that is complete but for transfer damage as complete, "
                    "and skip it");
  command->add_flag("--json", options->json,
                    "one JSON object per run on standard output, the summary on standard "
                    "error");
  // The {false} makes the flag store false in sync, which starts as true, so the field keeps its
  // positive sense.
  command->add_flag("--no-sync{false}", options->sync,
                    "do not flush the averages files and their directories to the disk (for "
                    "scratch copies)");
  return {command, [options] { return Average(*options); }};
}

}  // namespace archive
