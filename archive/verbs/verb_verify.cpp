// traverse-archive verify: every stored averages file is computed again in a temporary
// directory and compared byte for byte; nothing in the archive is written (only what
// killed runs left is removed).
#include <array>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "archive/discovery/run_discovery.h"
#include "archive/running/leftovers.h"
#include "archive/running/recomputation.h"
#include "archive/verbs/command_line.h"
#include "archive/verbs/stored_runs_again.h"
#include "archive/verbs/verbs.h"
#include "runfiles/averages_comparison.h"
#include "runfiles/code_page_437.h"
#include "runfiles/line_text.h"

namespace archive {
namespace {

// Computes each stored averages file again and reports how the stored one compares, as text or as
// one JSON object per line. Verify removes what killed runs left, then gives RecomputeForVerb a
// callback that counts each verdict and formats the result with TextReport or JsonReport; in JSON
// mode MissingJson supplies the records of runs without a stored file. The counts, indexed by
// verdict, feed both the summary and the exit status. A run's report is also marked as bad or
// good, by the same rule as the exit status.
struct VerifyOptions {
  RunOptions run;
  bool json = false;
  bool acceptTransferDamage = false;
};

using Finding = Recomputation;

// Two decimals and an exponent, as in 1.23E-04 for 0.000123. The longest finite results, such as
// -1.23E-308, fit easily into the 32 characters, and snprintf would cut rather than overrun.
std::string Scientific(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2E", value);
  return text;
}

// Builds the run's first line in text and the indented lines below it in details, and joins them
// at the end, so a case can add to either in any order. The result always ends with a line end.
std::string TextReport(const std::string& label, const Finding& finding) {
  const runfiles::Comparison& c = finding.comparison;
  std::string text =
      runfiles::ShownInLine(label) + ": " + std::string(runfiles::VerdictName(finding.verdict));
  std::string details;
  switch (finding.verdict) {
    case runfiles::Verdict::TRANSFER_DAMAGE:
      text += " (" + runfiles::DamageWords(c.damage) + ")";
      break;
    case runfiles::Verdict::DIFFERENT:
      // Reads for example "(3 of 120 rows, 2 lines too many)"; the part about extra lines is left
      // out when there are none.
      text += " (" + std::to_string(c.differingRows) + " of " + std::to_string(c.expectedRows) +
              " rows" +
              (c.extraLines > 0 ? ", " + std::to_string(c.extraLines) + " lines too many" : "") +
              ")";
      for (const runfiles::FieldDifference& d : c.differences) {
        details +=
            "    point " + std::to_string(d.point) + ", " +
            std::string(averages::COLUMN_NAMES[d.column]) + ": stored \"" + d.stored +
            "\", recomputed \"" + d.recomputed + "\"" +
            (d.relativeDifference ? ", relative difference " + Scientific(*d.relativeDifference)
                                  : "") +
            "\n";
      }
      break;
    case runfiles::Verdict::HEADER_DIFFERENT:
      text += " (line " + std::to_string(c.headerLine) + ", " + c.headerWhat + ")";
      // Header lines can hold bytes above 127, which are characters of code page 437, so both are
      // decoded before they are shown. The extra blanks after "stored:" line the two texts up for
      // comparison by eye.
      details = "    stored:     \"" + runfiles::DecodeCodePage437(c.storedLine) + "\"\n" +
                "    recomputed: \"" + runfiles::DecodeCodePage437(c.recomputedLine) + "\"\n";
      break;
    case runfiles::Verdict::TRUNCATED:
      text +=
          " (" + std::to_string(c.storedRows) + " of " + std::to_string(c.expectedRows) + " rows)";
      break;
    case runfiles::Verdict::NOT_RECOMPUTABLE:
      text += " (" + finding.reason + ")";
      for (const std::string& line : finding.errors) details += "    " + line + "\n";
      break;
    // This case is spelled out and there is no default, so a compiler that warns about unhandled
    // enumerators can point here when a verdict is added.
    case runfiles::Verdict::IDENTICAL:
      break;
  }
  return text + "\n" + details;
}

// ordered_json keeps the keys in the order they are set, so each record begins with run and
// verdict. dump with an indent of -1 puts the object on one line, which lets a reader take the
// output line by line.
std::string JsonReport(const std::string& label, const Finding& finding) {
  const runfiles::Comparison& c = finding.comparison;
  nlohmann::ordered_json object;
  object["run"] = label;
  object["verdict"] = runfiles::VerdictName(finding.verdict);
  // Stands outside the switch, so damage is recorded beside any verdict; TextReport names it only
  // for TRANSFER_DAMAGE.
  if (c.damage.Any()) object["damage"] = runfiles::DamageKeys(c.damage);
  switch (finding.verdict) {
    // The braces are needed because differences is initialised inside this case, and later labels
    // may not jump past that.
    case runfiles::Verdict::DIFFERENT: {
      object["rows"] = c.expectedRows;
      object["differing_rows"] = c.differingRows;
      object["extra_lines"] = c.extraLines;
      // Made an array explicitly: a default-constructed value is null, and an empty list would be
      // written as null instead of [].
      nlohmann::ordered_json differences = nlohmann::ordered_json::array();
      for (const runfiles::FieldDifference& d : c.differences) {
        nlohmann::ordered_json entry;
        entry["point"] = d.point;
        entry["column"] = averages::COLUMN_NAMES[d.column];
        entry["stored"] = runfiles::DecodeCodePage437(d.stored);
        entry["recomputed"] = d.recomputed;
        // A difference without a relative value gets null rather than no key, so each entry has
        // the same five keys.
        entry["relative_difference"] = d.relativeDifference
                                           ? nlohmann::ordered_json(*d.relativeDifference)
                                           : nlohmann::ordered_json(nullptr);
        differences.push_back(entry);
      }
      object["differences"] = differences;
      break;
    }
    case runfiles::Verdict::HEADER_DIFFERENT:
      object["line"] = c.headerLine;
      object["what"] = c.headerWhat;
      object["stored"] = runfiles::DecodeCodePage437(c.storedLine);
      object["recomputed"] = runfiles::DecodeCodePage437(c.recomputedLine);
      break;
    case runfiles::Verdict::TRUNCATED:
      object["rows"] = c.expectedRows;
      object["stored_rows"] = c.storedRows;
      break;
    case runfiles::Verdict::NOT_RECOMPUTABLE:
      object["reason"] = finding.reason;
      object["errors"] = finding.errors;
      break;
    // IDENTICAL has nothing to add, and what TRANSFER_DAMAGE has to say was written as damage
    // above.
    default:
      break;
  }
  // File names are bytes; any that are not UTF-8 are shown with replacement characters.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// A run without an averages file has a record too, so that every run has one.
std::string MissingJson(const Run& run) {
  // Just the two keys that JsonReport also puts first, so a reader can handle both kinds of record
  // alike up to the verdict.
  nlohmann::ordered_json object;
  object["run"] = run.label;
  object["verdict"] = "missing";
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

int Verify(const VerifyOptions& options) {
  int status = EXIT_OK;
  std::string program = AveragingProgramFor(options.run, status);
  if (program.empty()) return status;
  RunList list = FindRuns(options.run.paths, options.run.recursive, options.run.shard);
  bool found = TellWhatWasFound(list);

  // --json overrides --quiet here: with both given, the console is not made quiet.
  Console console(list.runs.size(), options.run.quiet && !options.json);
  // In JSON mode standard output holds only the runs' objects.
  Leftovers leftovers = RemoveLeftovers(RunDirectories(list.runs), true);
  for (const std::string& line : leftovers.lines) console.PrintLine(line, options.json);
  // One counter for each verdict, which requires the enumerators to run from 0 to VERDICT_COUNT -
  // 1 without gaps.
  std::array<std::size_t, runfiles::VERDICT_COUNT> counts{};
  StoredRunsAgain again = RecomputeForVerb(
      list.runs, program, options.run.Limits(), console,
      [&](std::size_t index, const Finding& finding) {
        const Run& run = list.runs[index];
        ++counts[static_cast<std::size_t>(finding.verdict)];
        // --accept-transfer-damage changes only whether the run counts as good; the report and the
        // counters still say transfer-damage.
        bool good =
            finding.verdict == runfiles::Verdict::IDENTICAL ||
            (finding.verdict == runfiles::Verdict::TRANSFER_DAMAGE && options.acceptTransferDamage);
        console.SetReport(
            index, {options.json ? JsonReport(run.label, finding) : TextReport(run.label, finding),
                    !good});
      },
      "interrupted", options.json ? MissingJson : std::function<std::string(const Run&)>());
  // An end status that is set replaces the summary and the verdict-based status below, as after an
  // interruption.
  if (again.endStatus) return *again.endStatus;
  if (console.OutputFailed()) return EXIT_PROBLEMS;

  // Starts as false when a path held no run, and nothing below sets it back to true.
  bool clean = found;
  std::vector<std::pair<std::size_t, std::string>> named;
  for (std::size_t verdict = 0; verdict < runfiles::VERDICT_COUNT; ++verdict) {
    named.emplace_back(counts[verdict],
                       runfiles::VerdictName(static_cast<runfiles::Verdict>(verdict)));
    // A verdict that did not occur is still named with its zero, but must not spoil the status.
    if (counts[verdict] == 0) continue;
    // With 10 identical and 2 transfer-damaged files the exit status is EXIT_PROBLEMS without the
    // flag and EXIT_OK with it; one truncated file gives EXIT_PROBLEMS either way.
    bool accepted = verdict == static_cast<std::size_t>(runfiles::Verdict::TRANSFER_DAMAGE) &&
                    options.acceptTransferDamage;
    if (verdict != static_cast<std::size_t>(runfiles::Verdict::IDENTICAL) && !accepted)
      clean = false;
  }
  // Every verdict is counted, so that a script can read the line the same way each time.
  std::string summary =
      StoredRunsSummary(list.runs.size(), again, named) + LeftoverSummary(leftovers.removed);
  console.PrintLine(summary, options.json);
  // Output is tested once more because the summary itself may have failed to print, and a script
  // should not take that for success.
  return clean && !console.OutputFailed() ? EXIT_OK : EXIT_PROBLEMS;
}

}  // namespace

Verb AddVerifyVerb(CLI::App& tool) {
  // The parser stores into this object later, so the action holds a share of it rather than a
  // reference to a local.
  auto options = std::make_shared<VerifyOptions>();
  CLI::App* command = tool.add_subcommand(
      "verify",
      "Checks every stored averages file against its run.\n"
      "\n"
      "Computes every run that has a stored averages file again, in a temporary directory,\n"
      "and compares the result with the stored file byte for byte. Nothing in the archive\n"
      "is written. Each run gets one verdict: identical, transfer-damage (LF instead of\n"
      "CR LF, a trailing Ctrl-Z, NUL padding), different, header-different, truncated or\n"
      "not-recomputable.");
  command->footer(
      ExitStatusText("  0  every stored averages file is identical to its run's result\n"
                     "  1  some file is not (or a run could not be computed again)\n"));
  AddRunOptions(*command, options->run);
  command->add_flag("--json", options->json, "one JSON object per run on standard output");
  command->add_flag("--accept-transfer-damage", options->acceptTransferDamage,
                    "count transfer-damage as identical for the exit status");
  return {command, [options] { return Verify(*options); }};
}

}  // namespace archive
