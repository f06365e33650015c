// traverse-archive export: the averages of every averaged run as one tidy CSV table.
#include <memory>
#include <string>
#include <vector>

#include "archive/command_line.h"
#include "archive/csv_export.h"
#include "archive/run_discovery.h"
#include "archive/run_files.h"
#include "archive/verbs.h"

namespace archive {
namespace {

// Gathers the averages of many runs into one CSV text in memory and writes it once at the end.
// AddExportVerb binds the command line to an ExportOptions, and Export later finds the runs,
// checks the output target before reading any averages, and appends rows run by run. A run that
// cannot be exported costs a message and the exit status, but the table of the others is still
// written.
struct ExportOptions {
  std::vector<std::string> paths;
  std::string output;
  bool force = false;
  bool recursive = false;
};

int Export(const ExportOptions& options) {
  RunList list = FindRuns(options.paths, options.recursive);
  // Any status other than EXIT_OK, which is 0, ends the verb here, before the problems of the list
  // are told.
  if (int refused = OutputRefusalStatus(options.output, options.force, list)) return refused;
  // Starts false when a path had an error or no run was found; the header row is written even
  // then.
  bool complete = list.errors.empty() && !list.runs.empty();
  for (const std::string& error : list.errors) Complain(error);
  if (list.runs.empty() && list.errors.empty()) Complain("no runs found");
  std::string table = ExportHeader();
  for (const Run& run : list.runs) {
    std::string text;
    std::string reason;
    if (!run.averagesStored) {
      reason = "not averaged yet";
    } else if (ReadWholeFile(RunFilePath(run, run.averages), text, reason) &&
               ExportRows(run.label, text, table, reason)) {
      continue;
    }
    Complain(run.label + ": left out: " + run.averages + ": " + reason);
    complete = false;
  }
  if (!WriteVerbOutput(options.output, table, options.force)) return EXIT_PROBLEMS;
  return complete ? EXIT_OK : EXIT_PROBLEMS;
}

}  // namespace

Verb AddExportVerb(CLI::App& tool) {
  // Shared because parsing fills the fields after this function has returned. The returned
  // function holds the pointer, so the Verb must be kept until the command line is parsed.
  auto options = std::make_shared<ExportOptions>();
  CLI::App* command = tool.add_subcommand(
      "export",
      "Writes the averages of every averaged run as one CSV table.\n"
      "\n"
      "One row per point (RFC 4180, UTF-8, CR LF): run, title, frequency, point, the six\n"
      "values in SI units (m, m/s, m^2/s^2), taken from the averages file's own digits,\n"
      "and the derived tu, tv, ruv, se_u_m_s and se_v_m_s. Asterisk fields and undefined\n"
      "quantities give empty cells. Runs without an averages file are left out, with a\n"
      "message.");
  command->footer(
      "  0  every run was exported\n"
      "  1  some run was left out, a path holds no run, or the table could not be written\n"
      "  2  wrong command line");
  command->add_option("PATH", options->paths, "a directory of runs, or a run's .DT1 file")
      ->required();
  command
      ->add_option("-o,--output", options->output,
                   "write the table to FILE, through a temporary file (default: standard "
                   "output)")
      ->option_text("FILE");
  command->add_flag("--force", options->force, "replace FILE if it exists (never a file of a run)");
  command->add_flag("-r,--recursive", options->recursive, "take the runs of subdirectories too");
  return {command, [options] { return Export(*options); }};
}

}  // namespace archive
