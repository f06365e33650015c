// Options shared by the verbs, messages and the verbs' output.
#include "archive/verbs/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "archive/discovery/run_discovery.h"
#include "archive/running/averaging_program.h"
#include "runfiles/line_text.h"
#include "runfiles/output_refusal.h"
#include "toolos/atomic_file.h"

namespace archive {

// Declares the options that verbs share, and gives the verbs common ways to complain, to refuse an
// output and to write a result. The Add functions bind options to the caller's variables by
// reference, so these must live until parsing is over. Messages go through Complain to standard
// error, apart from the results on standard output. For a file, OutputRefusalStatus belongs before
// the work and WriteVerbOutput at its end; both take force, because the target may appear in
// between.
void AddPathsOption(CLI::App& command, std::vector<std::string>& paths) {
  command.add_option("PATH", paths, "a directory of runs, or a run's .DT1 file")->required();
}

void AddRecursiveFlag(CLI::App& command, bool& recursive) {
  command.add_flag("-r,--recursive", recursive, "take the runs of subdirectories too");
}

void AddOutputOptions(CLI::App& command, std::string& output, bool& force,
                      const std::string& what) {
  command
      .add_option(
          "-o,--output", output,
          "write the " + what + " to FILE, through a temporary file (default: standard output)")
      ->option_text("FILE");
  command.add_flag("--force", force, "replace FILE if it exists (never a file of a run)");
}

void AddRunOptions(CLI::App& command, RunOptions& options) {
  AddPathsOption(command, options.paths);
  // The range applies to a value the user gives, so 0 cannot be asked for; it remains the default,
  // which the parallel runner turns into the number of cores.
  command
      .add_option("-j,--jobs", options.parallel, "runs at a time (default: the number of cores)")
      ->option_text("N")
      ->check(CLI::Range(1u, 1024u));
  AddRecursiveFlag(command, options.recursive);
  command.add_flag("-q,--quiet", options.quiet, "show only the problems and the summary");
  command
      .add_option("--program", options.program,
                  "the traverse-average to run (default: the one beside this program)")
      ->option_text("PATH");
  AddTimeoutOption(command, options);
  AddShardOption(command, options.shard);
}

namespace {

// Digits alone, at most a million.
std::optional<unsigned> SmallNumber(const std::string& text) {
  // Seven digits bound the value at 9999999, so the sum below cannot overflow. "1000001" passes
  // here and is refused after the loop.
  if (text.empty() || text.size() > 7) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 1000000) return std::nullopt;
  return value;
}

}  // namespace

void AddShardOption(CLI::App& command, Shard& shard) {
  command
      .add_option_function<std::string>(
          "--shard",
          [&shard](const std::string& text) {
            std::size_t slash = text.find('/');
            // Without a slash this takes the whole text, and parts stays empty, so "3" is refused.
            // "2/8" gives 2 and 8; "1/2/3" fails because "2/3" is not digits alone.
            std::optional<unsigned> part = SmallNumber(text.substr(0, slash));
            std::optional<unsigned> parts =
                slash == std::string::npos ? std::nullopt : SmallNumber(text.substr(slash + 1));
            // Together these tests also rule out N = 0, since K is at least 1 and at most N.
            if (!part || !parts || *part < 1 || *part > *parts) {
              // Thrown from within parsing, so CLI11 treats it as an error of the command line;
              // shard keeps its former value.
              throw CLI::ValidationError("--shard", "K/N with 1 <= K <= N, not " + text);
            }
            shard = {*part, *parts};
          },
          "take only the K-th of N disjoint parts of the runs, by a hash of each run's path in "
          "the archive")
      ->option_text("K/N");
}

void AddTimeoutOption(CLI::App& command, RunOptions& options, const std::string& prefix) {
  // At least 1 and at most 604800 seconds, a week. The 0 that means no limit in RunLimits cannot
  // be given on the command line.
  command
      .add_option("--timeout", options.timeoutSeconds,
                  prefix +
                      "kill a run of the program after SECONDS and report it timed out "
                      "(default: " +
                      std::to_string(DEFAULT_TIMEOUT_SECONDS) + ")")
      ->option_text("SECONDS")
      ->check(CLI::Range(1u, 7u * 24 * 3600));
}

std::string ExitStatusText(const std::string& verbLines) {
  return verbLines +
         "  2  wrong command line\n"
         "  130, 143  interrupted (Ctrl-C, SIGTERM); nothing half-written is left";
}

std::string AveragingProgramFor(const RunOptions& options, int& status) {
  std::string reason;
  std::string program = FindAveragingProgram(options.program, reason);
  if (!program.empty()) return program;
  // A program the user named and that does not serve is a wrong command line; a missing default
  // one is a problem of the installation, with the other exit status.
  if (!options.program.empty()) {
    status = UsageError(reason);
  } else {
    Complain(reason);
    status = EXIT_PROBLEMS;
  }
  return {};
}

void Complain(const std::string& message) {
  // The line break is added after ShownInLine has treated the message, and the finished line goes
  // out in a single write.
  std::string line = "traverse-archive: " + runfiles::ShownInLine(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool TellWhatWasFound(const RunList& list) {
  for (const std::string& notice : list.notices) Complain(notice);
  for (const std::string& error : list.errors) Complain(error);
  // Said only when no error has already explained why there are no runs.
  if (list.NoneFound() && list.errors.empty()) Complain("no runs found");
  return list.errors.empty() && !list.NoneFound();
}

int OutputRefusalStatus(const std::string& output, bool force, const RunList& runs) {
  if (output.empty()) return EXIT_OK;
  std::vector<std::string> inputs;
  for (const Run& run : runs.runs) {
    // The description is listed for each run, the samples only when they have a name and the
    // averages only when stored.
    inputs.push_back(RunFilePath(run, run.description));
    if (!run.samples.empty()) inputs.push_back(RunFilePath(run, run.samples));
    if (run.averagesStored) inputs.push_back(RunFilePath(run, run.averages));
  }
  // Comes before force is looked at, so --force cannot override this refusal.
  if (std::optional<std::string> refusal = runfiles::OutputRefusal(output, inputs)) {
    return UsageError(output + ": not written: " + *refusal);
  }
  if (force || !toolos::NameIsTaken(output)) return EXIT_OK;
  Complain(output + ": " + toolos::TARGET_EXISTS_REASON);
  return EXIT_PROBLEMS;
}

bool WriteStandardOutput(const std::string& text) {
  // Cleared so that an error left by an earlier call is not given as the reason.
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush comes first so that it runs even after a short write; success needs both.
  if (std::fflush(stdout) == 0 && written) return true;
  // Copied at once, because the calls that build and print the message may change errno. If it is
  // still 0, the text falls back to "write error".
  int error = errno;
  Complain(std::string("standard output: cannot write (") +
           (error != 0 ? std::strerror(error) : "write error") + ")");
  return false;
}

bool WriteVerbOutput(const std::string& output, const std::string& text, bool force) {
  if (output.empty()) return WriteStandardOutput(text);
  toolos::FileOutcome written = toolos::WriteFileAtomically(output, text, force);
  if (!written.ok) Complain(output + ": cannot write: " + written.reason);
  return written.ok;
}

int UsageError(const std::string& message) {
  Complain(message);
  std::fputs("Try 'traverse-archive --help' for more information.\n", stderr);
  return EXIT_USAGE;
}

}  // namespace archive
