// traverse-archive check: what each run holds and what is wrong with it, before or after
// averaging; the exit status tells the worst finding.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/checks/check_output.h"
#include "archive/checks/run_check.h"
#include "archive/discovery/run_discovery.h"
#include "archive/verbs/command_line.h"
#include "archive/verbs/run_check_files.h"
#include "archive/verbs/verbs.h"
#include "runfiles/line_text.h"

namespace archive {
namespace {

// A finding of level warning at worst; an error takes EXIT_PROBLEMS like the other verbs.
constexpr int EXIT_WARNINGS = 3;

// Inspects the discovered runs one after another, writes each one's findings as text or as a JSON
// line, and keeps the worst level seen. Check gets the paths of a run's files from InspectedFiles,
// passes them to CheckRun, and turns the worst level into the exit status at the end. A run is
// written before the next is inspected, so output appears as the work goes on.
struct CheckOptions {
  std::vector<std::string> paths;
  bool json = false;
  bool recursive = false;
  Shard shard;
};

int Check(const CheckOptions& options) {
  RunList list = FindRuns(options.paths, options.recursive, options.shard);
  bool found = TellWhatWasFound(list);
  Level worst = Level::OK;
  for (const Run& run : list.runs) {
    RunCheck check = CheckRun(InspectedFiles(run));
    // This relies on Level being ordered from OK through WARNING to ERROR. Levels ok, warning, ok
    // leave WARNING, and the exit status is 3.
    worst = std::max(worst, WorstLevel(check));
    std::string text =
        options.json
            ? CheckAsJson(check).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                  "\n"
            : runfiles::ShownLines(CheckAsText(check));
    // When the output can no longer be written, the remaining runs are not inspected.
    if (!WriteStandardOutput(text)) return EXIT_PROBLEMS;
  }
  // A path without runs outranks a mere warning, so it gives EXIT_PROBLEMS even if all findings
  // are ok.
  if (worst == Level::ERROR || !found) return EXIT_PROBLEMS;
  return worst == Level::WARNING ? EXIT_WARNINGS : EXIT_OK;
}

}  // namespace

Verb AddCheckVerb(CLI::App& tool) {
  // Shared with the returned action, which reads the options once the command line has been
  // parsed.
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = tool.add_subcommand(
      "check",
      "Shows what each run holds and what is wrong with it.\n"
      "\n"
      "Reads each run's description as traverse-average reads it, and points at a field\n"
      "that it cannot read by line and column; compares the sample file's size with\n"
      "what the point count needs; shows the smallest and largest raw samples of each\n"
      "point and flags stuck blocks, samples at the 32-bit extremes and samples whose\n"
      "products wrap around; and looks at the averages file where there is one. Every\n"
      "finding is ok, warning or error. Nothing is written.");
  command->footer(
      "  0  every finding is ok\n"
      "  1  some finding is an error, or a path holds no run\n"
      "  2  wrong command line\n"
      "  3  some finding is a warning, none an error");
  AddPathsOption(*command, options->paths);
  command->add_flag("--json", options->json,
                    "one JSON object per run and line: run, level, findings, ...");
  AddRecursiveFlag(*command, options->recursive);
  AddShardOption(*command, options->shard);
  return {command, [options] { return Check(*options); }};
}

}  // namespace archive
