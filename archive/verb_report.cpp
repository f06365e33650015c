// traverse-archive report: one self-contained HTML page about the runs of an archive.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_report.h"
#include "archive/command_line.h"
#include "archive/run_discovery.h"
#include "archive/run_files.h"
#include "archive/run_inspection_files.h"
#include "archive/verbs.h"
#include "plot/atomic_file.h"

namespace archive {
namespace {

// Gathers the check result and averages text of each run, renders them as one page in memory, and
// writes it to standard output or atomically to a file. Report refuses an existing target first,
// then finds and inspects the runs. Problems with the paths are told and change the exit status,
// but the page is still made from whatever was found, even from no run at all.
struct ReportOptions {
  std::vector<std::string> paths;
  std::string output;
  bool force = false;
  bool recursive = false;
};

int Report(const ReportOptions& options) {
  // Refuses before the runs are read. WriteFileAtomically is given force again, since the file may
  // appear in the meantime.
  if (!options.output.empty() && !options.force && plot::NameIsTaken(options.output)) {
    Complain(options.output + ": " + plot::TARGET_EXISTS_REASON);
    return EXIT_PROBLEMS;
  }
  RunList list = FindRuns(options.paths, options.recursive);
  for (const std::string& error : list.errors) Complain(error);
  if (list.runs.empty() && list.errors.empty()) Complain("no runs found");
  std::vector<ReportedRun> runs;
  for (const Run& run : list.runs) {
    ReportedRun reported;
    reported.check = CheckRun(InspectedFiles(run));
    std::string reason;
    if (run.averagesStored &&
        !ReadWholeFile(RunFilePath(run, run.averages), reported.averagesText, reason)) {
      // Drops whatever a failed read may have left. The run stays on the page, and neither a
      // message nor the exit status tells of the failure.
      reported.averagesText.clear();
    }
    runs.push_back(std::move(reported));
  }
  std::string page = RenderArchiveReport(runs, false);
  if (options.output.empty()) {
    bool written = std::fwrite(page.data(), 1, page.size(), stdout) == page.size();
    // fwrite may only fill the buffer, so a full disk can show first at the flush. The flush
    // stands first in the condition so that it happens even after a short write.
    if (std::fflush(stdout) != 0 || !written) {
      Complain("standard output: cannot write");
      return EXIT_PROBLEMS;
    }
  } else {
    plot::FileOutcome written = plot::WriteFileAtomically(options.output, page, options.force);
    if (!written.ok) {
      Complain(options.output + ": cannot write: " + written.reason);
      return EXIT_PROBLEMS;
    }
  }
  // What CheckRun found does not count here: a page full of findings still ends with EXIT_OK.
  return list.errors.empty() && !list.runs.empty() ? EXIT_OK : EXIT_PROBLEMS;
}

}  // namespace

Verb AddReportVerb(CLI::App& tool) {
  // Parsing writes into these fields after this function has returned; the pointer in the returned
  // function keeps them alive.
  auto options = std::make_shared<ReportOptions>();
  CLI::App* command = tool.add_subcommand(
      "report",
      "Writes one self-contained HTML page about the runs.\n"
      "\n"
      "A summary of the check verdicts, a table of the runs (name, title, points,\n"
      "frequency, status), and for each run its profile picture with the findings of\n"
      "check beside it. The page works offline and fetches nothing; every text taken\n"
      "from a file is escaped.");
  command->footer(
      "  0  the report was written\n"
      "  1  a path holds no run, or the report could not be written\n"
      "  2  wrong command line");
  command->add_option("PATH", options->paths, "a directory of runs, or a run's .DT1 file")
      ->required();
  command
      ->add_option("-o,--output", options->output,
                   "write the page to FILE.html, through a temporary file (default: "
                   "standard output)")
      ->option_text("FILE");
  command->add_flag("--force", options->force, "replace FILE if it exists");
  command->add_flag("-r,--recursive", options->recursive, "take the runs of subdirectories too");
  return {command, [options] { return Report(*options); }};
}

}  // namespace archive
