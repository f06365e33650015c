// traverse-archive export: the averages of every averaged run as one tidy CSV table.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/checks/csv_export.h"
#include "archive/checks/sample_scan.h"
#include "archive/discovery/run_discovery.h"
#include "archive/verbs/command_line.h"
#include "archive/verbs/verbs.h"
#include "averages/averages_reader.h"
#include "runfiles/stored_averages.h"
#include "runfiles/whole_file.h"

namespace archive {
namespace {

// Collects the averages of the stored runs in one CSV text and writes it in a single step at the
// end. Export takes either one row per run or one per point; for the latter SamplesOf also reads
// the raw samples, from which the standard errors are computed. A run that cannot be exported is
// left out with a message and turns the exit status into EXIT_PROBLEMS, but does not stop the
// others.
struct ExportOptions {
  std::vector<std::string> paths;
  std::string output;
  bool force = false;
  bool recursive = false;
  bool perRun = false;
  bool noWall = false;
  Shard shard;
};

// The U and V samples of the run's points, for the standard errors that allow for
// correlated samples; none, with a message, when the sample file cannot be read.
std::vector<ChannelSamples> SamplesOf(const Run& run, std::string_view averagesText) {
  averages::ParseResult parsed = averages::ParseAverages(averagesText);
  // Nothing is said about samples here, since the averages text itself is at fault and the caller
  // passes the same text to ExportRows.
  if (parsed.error) return {};
  std::string why = "no sample file";
  if (!run.samples.empty()) {
    // The rows of the averages file say how many points to look for in the sample file.
    ChannelRead read = ReadChannelSamples(RunFilePath(run, run.samples),
                                          static_cast<int>(parsed.file.rows.size()));
    // The samples are taken without a message only if there is one set for each row.
    if (read.readable && read.points.size() == parsed.file.rows.size()) return read.points;
    why = read.readable ? run.samples + ": holds " + std::to_string(read.points.size()) + " of " +
                              std::to_string(parsed.file.rows.size()) + " points"
                        : run.samples + ": " + read.reason;
    // A sample file that is too short is still used: with 20 points for 30 rows, those 20 are
    // returned and the message tells of the rest.
    if (read.readable) {
      Complain(run.label + ": " + why + "; se_u_m_s and se_v_m_s are empty for the others");
      return read.points;
    }
  }
  Complain(run.label + ": " + why + "; se_u_m_s, se_v_m_s and n_eff are left empty");
  return {};
}

int Export(const ExportOptions& options) {
  RunList list = FindRuns(options.paths, options.recursive, options.shard);
  // Asked before any run is read, so that a refused output file costs no work; 0 means that the
  // output may be written.
  if (int refused = OutputRefusalStatus(options.output, options.force, list)) return refused;
  bool complete = TellWhatWasFound(list);
  // The header has to match the kind of rows added below, so both depend on perRun.
  std::string table = options.perRun ? PerRunHeader() : ExportHeader();
  for (const Run& run : list.runs) {
    std::string text;
    std::string reason;
    // The reason is filled by whichever step fails: this test, the reading or the export of the
    // rows. The steps are joined by &&, so a file that cannot be read is not exported, and the
    // message below names the first obstacle. The sample file is read only for the table by
    // points.
    if (!run.averagesStored) {
      reason = "not averaged yet";
    } else if (runfiles::ReadWholeFile(RunFilePath(run, run.averages),
                                       runfiles::LargestAveragesFile(), text, reason) &&
               (options.perRun
                    ? ExportRunRow(run.label, text, !options.noWall, table, reason)
                    : ExportRows(run.label, text, SamplesOf(run, text), table, reason))) {
      continue;
    }
    Complain(run.label + ": left out: " + run.averages + ": " + reason);
    complete = false;
  }
  // The table is written even when runs were left out, and holds just the header if none could be
  // exported.
  if (!WriteVerbOutput(options.output, table, options.force)) return EXIT_PROBLEMS;
  return complete ? EXIT_OK : EXIT_PROBLEMS;
}

}  // namespace

Verb AddExportVerb(CLI::App& tool) {
  auto options = std::make_shared<ExportOptions>();
  // The description is put together at run time because it quotes SAMPLES_PER_BLOCK, so the help
  // follows the constant.
  CLI::App* command = tool.add_subcommand(
      "export",
      std::string(
          "Writes the averages of every averaged run as one CSV table.\n"
          "\n"
          "One row per point (RFC 4180, UTF-8, CR LF): run, title, frequency, point, the six\n"
          "values in SI units (m, m/s, m^2/s^2), taken from the averages file's own digits,\n"
          "and the derived tu, tv, ruv, the standard errors of U and V and what they rest on.\n"
          "se_u_m_s and se_v_m_s allow for correlated samples: from each point's U and V\n"
          "samples in the sample file, the autocorrelation is summed up to its first zero\n"
          "crossing into the integral scale T (integral_scale_*_samples, in sample\n"
          "intervals), and the mean counts as n_eff = N/(2T - 1) independent samples\n"
          "(n_eff_u, n_eff_v); se_u_independent_m_s and se_v_independent_m_s take all ") +
          std::to_string(SAMPLES_PER_BLOCK) +
          " as\n"
          "independent. This is the tool's own analysis; the averages file is not changed.\n"
          "\n"
          "With --per-run, one row per run: run, title, points, frequency, y_min_m, y_max_m,\n"
          "ue_m_s, delta99_m, displacement_thickness_m, momentum_thickness_m, shape_factor,\n"
          "max_uu_m2_s2, max_uv_m2_s2, ue_method and note. Ue is the mean U of the outermost\n"
          "points that differ by less than 1% (plateau), else the largest U (largest);\n"
          "delta99 is interpolated linearly where U reaches 0.99 Ue; the thicknesses are\n"
          "trapezoidal integrals from the wall (Y = 0, U = 0) to the last point. The\n"
          "manual page gives every definition.\n"
          "\n"
          "Asterisk fields and undefined quantities give empty cells. Runs without an\n"
          "averages file are left out, with a message.");
  command->footer(
      "  0  every run was exported\n"
      "  1  some run was left out, a path holds no run, or the table could not be written\n"
      "  2  wrong command line");
  AddPathsOption(*command, options->paths);
  AddOutputOptions(*command, options->output, options->force, "table");
  AddRecursiveFlag(*command, options->recursive);
  AddShardOption(*command, options->shard);
  command->add_flag("--per-run", options->perRun,
                    "one row per run: extent, Ue, delta99, integral thicknesses, shape factor");
  // The flag is passed on negated, as ExportRunRow is told whether to include the wall. Without
  // --per-run it has no effect.
  command->add_flag("--no-wall", options->noWall,
                    "with --per-run: leave the wall (Y = 0, U = 0) out, for a traverse that is "
                    "not a boundary layer");
  return {command, [options] { return Export(*options); }};
}

}  // namespace archive
