// traverse-archive report: one self-contained HTML page about the runs of an archive.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/checks/archive_report.h"
#include "archive/discovery/run_discovery.h"
#include "archive/verbs/command_line.h"
#include "archive/verbs/report_verification.h"
#include "archive/verbs/run_check_files.h"
#include "archive/verbs/verbs.h"
#include "runfiles/stored_averages.h"
#include "runfiles/whole_file.h"
#include "toolos/file_names.h"

namespace archive {
namespace {

// Renders the runs found below the given paths as one HTML page, or as numbered pages with an
// index when there are too many for one. Report first settles whatever could refuse the job (the
// program for --verify, the output paths), then checks each run, adds verify's verdicts if asked,
// and only then renders and writes. The vector of ReportedRun keeps the order of list.runs, which
// is what lets verdicts be matched to runs by position.
struct ReportOptions {
  RunOptions run;  // the paths, and for --verify the program and -j
  std::string output;
  bool force = false;
  bool verify = false;
};

// The pages of runs beside the index FILE.html: FILE-1.html, FILE-2.html, ...
std::vector<std::string> PagePaths(const std::string& output, std::size_t pages) {
  // With "out/archive.html" and two pages the result is out/archive-1.html and out/archive-2.html;
  // zero pages give an empty list, which Report takes to mean a single page.
  std::filesystem::path index = toolos::PathOf(output);
  std::string name = toolos::NameOf(index.filename());
  std::size_t dot = name.rfind('.');
  // A name without a dot, or with just a leading one, has no extension to keep: "page" becomes
  // "page-1" and ".page" becomes ".page-1". Setting dot to the size makes the second substr below
  // empty.
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::vector<std::string> paths;
  for (std::size_t page = 1; page <= pages; ++page) {
    std::string pageName = name.substr(0, dot) + "-" + std::to_string(page) + name.substr(dot);
    paths.push_back(toolos::NameOf(index.parent_path() / toolos::PathOf(pageName)));
  }
  return paths;
}

int Report(const ReportOptions& options) {
  std::string program;
  // The averaging program is looked up only for --verify, so a plain report works where there is
  // none.
  if (options.verify) {
    int status = EXIT_OK;
    program = AveragingProgramFor(options.run, status);
    if (program.empty()) return status;
  }
  RunList list = FindRuns(options.run.paths, options.run.recursive, options.run.shard);
  // A nonzero result is the exit status of a refusal, and asking here saves checking and
  // recomputing runs for a report that may not be written.
  if (int refused = OutputRefusalStatus(options.output, options.force, list)) return refused;
  std::vector<std::string> pagePaths = PagePaths(options.output, RunPageCount(list.runs.size()));
  // Page names are built from the index's name, so several pages cannot do without -o. At 200 runs
  // a page, 450 runs would need three pages and the index.
  if (!pagePaths.empty() && options.output.empty()) {
    return UsageError(std::to_string(list.runs.size()) + " runs take " +
                      std::to_string(pagePaths.size()) + " pages of at most " +
                      std::to_string(RUNS_PER_PAGE) +
                      " runs and an index; give -o FILE.html for the index");
  }
  // Every page path is tested before the first one is written, so a refusal for the last page does
  // not leave the earlier ones behind.
  for (const std::string& path : pagePaths) {
    if (int refused = OutputRefusalStatus(path, options.force, list)) return refused;
  }
  bool found = TellWhatWasFound(list);
  std::vector<ReportedRun> runs;
  for (const Run& run : list.runs) {
    ReportedRun reported;
    reported.check = CheckRun(InspectedFiles(run));
    reported.folder = run.directory;
    std::string reason;
    // An averages file that cannot be read does not stop the report: reason is dropped and the
    // text is left empty, as for a run with no stored file.
    if (run.averagesStored &&
        !runfiles::ReadWholeFile(RunFilePath(run, run.averages), runfiles::LargestAveragesFile(),
                                 reported.averagesText, reason)) {
      reported.averagesText.clear();
    }
    runs.push_back(std::move(reported));
  }
  if (options.verify) {
    int interrupted = 0;
    std::vector<std::optional<VerifyVerdict>> verdicts =
        VerifyForReport(list.runs, program, options.run.Limits(), interrupted);
    // A nonzero value is the exit status to return, and returning here comes before any output is
    // written.
    if (interrupted != 0) {
      Complain("interrupted; no report written");
      return interrupted;
    }
    // verdicts[i] belongs to runs[i] because both follow list.runs; leaving out or sorting runs
    // above would attach verdicts to the wrong ones.
    for (std::size_t i = 0; i < runs.size(); ++i) runs[i].verified = verdicts[i];
  }
  if (pagePaths.empty()) {
    std::string page = RenderArchiveReport(runs, options.verify);
    if (!WriteVerbOutput(options.output, page, options.force)) return EXIT_PROBLEMS;
    // The page is written even when a path held no run, but the exit status still tells of it.
    return found ? EXIT_OK : EXIT_PROBLEMS;
  }
  // The pages first and the index last, so that the index never links to a missing page.
  std::vector<std::string> pageNames;
  // Bare file names are enough for the links, since PagePaths puts the pages into the index's own
  // directory.
  for (const std::string& path : pagePaths) {
    pageNames.push_back(toolos::NameOf(toolos::PathOf(path).filename()));
  }
  std::string indexName = toolos::NameOf(toolos::PathOf(options.output).filename());
  // The page number is 0-based while the file names count from 1, so page 0 is written to
  // FILE-1.html. A failed write ends the loop, and the index is then not written.
  for (std::size_t page = 0; page < pagePaths.size(); ++page) {
    std::string html = RenderArchivePage(runs, options.verify, page, indexName, pageNames);
    if (!WriteVerbOutput(pagePaths[page], html, options.force)) return EXIT_PROBLEMS;
  }
  std::string index = RenderArchiveIndex(runs, options.verify, pageNames);
  if (!WriteVerbOutput(options.output, index, options.force)) return EXIT_PROBLEMS;
  return found ? EXIT_OK : EXIT_PROBLEMS;
}

}  // namespace

Verb AddReportVerb(CLI::App& tool) {
  // Shared with the action below, because the parser writes into these fields after this function
  // has ended.
  auto options = std::make_shared<ReportOptions>();
  CLI::App* command = tool.add_subcommand(
      "report",
      "Writes one self-contained HTML page about the runs.\n"
      "\n"
      "A summary of the check verdicts (with --verify, of verify's too), a table of the\n"
      "runs (name, title, points, frequency, status), and for each folder an overlay of\n"
      "its runs' profiles (as traverse-plot draws several runs), then each run's profile\n"
      "picture with the findings of check beside it. The page works offline and fetches\n"
      "nothing; every text taken from a file is escaped. More than 200 runs take pages of\n"
      "200 beside the -o file, FILE-1.html, FILE-2.html, ..., and FILE.html is their\n"
      "index: the summary, a histogram of the verdicts and a table of the pages.");
  command->footer(
      ExitStatusText("  0  the report was written\n"
                     "  1  a path holds no run, or the report could not be written\n"));
  AddPathsOption(*command, options->run.paths);
  AddOutputOptions(*command, options->output, options->force, "page");
  AddRecursiveFlag(*command, options->run.recursive);
  command->add_flag("--verify", options->verify,
                    "compute each run with a stored averages file again and show verify's "
                    "verdict");
  // The range check turns away 0 and anything above 1024 during parsing, so Report sees either the
  // default or a value from 1 to 1024.
  command
      ->add_option("-j,--jobs", options->run.parallel,
                   "with --verify: runs at a time (default: the number of cores)")
      ->option_text("N")
      ->check(CLI::Range(1u, 1024u));
  command
      ->add_option("--program", options->run.program,
                   "with --verify: the traverse-average to run (default: the one beside this "
                   "program)")
      ->option_text("PATH");
  AddTimeoutOption(*command, options->run, "with --verify: ");
  AddShardOption(*command, options->run.shard);
  return {command, [options] { return Report(*options); }};
}

}  // namespace archive
