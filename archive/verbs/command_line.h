// The tool's command line: its verbs, the options they share and the house style of help.
#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/discovery/run_discovery.h"
#include "archive/running/run_limits.h"

namespace archive {

constexpr int EXIT_OK = 0;
constexpr int EXIT_PROBLEMS = 1;  // some run failed, was left out or did not compare equal
constexpr int EXIT_USAGE = 2;

// A verb: its subcommand, and what runs when the command line chose it.
struct Verb {
  CLI::App* command = nullptr;
  std::function<int()> run;
};

// Far beyond the longest run on a slow disk, yet a hung child still ends in the same hour.
constexpr unsigned DEFAULT_TIMEOUT_SECONDS = 600;

// The options every verb that runs the program takes.
struct RunOptions {
  std::vector<std::string> paths;
  unsigned parallel = 0;  // 0: the number of cores
  bool recursive = false;
  bool quiet = false;
  std::string program;
  unsigned timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
  Shard shard;

  RunLimits Limits() const { return {parallel, std::chrono::seconds(timeoutSeconds)}; }
};

void AddRunOptions(CLI::App& command, RunOptions& options);

// PATH..., the runs of every verb.
void AddPathsOption(CLI::App& command, std::vector<std::string>& paths);

// -r, which every verb takes.
void AddRecursiveFlag(CLI::App& command, bool& recursive);

// -o FILE and --force, for a verb that writes what it makes (its "table", "page") to FILE
// or to standard output.
void AddOutputOptions(CLI::App& command, std::string& output, bool& force, const std::string& what);

// --shard K/N, which every verb takes.
void AddShardOption(CLI::App& command, Shard& shard);

// --timeout, for the verbs that take it without the other run options.
void AddTimeoutOption(CLI::App& command, RunOptions& options, const std::string& prefix = "");

// A verb's exit statuses: its own lines, then those every verb shares.
std::string ExitStatusText(const std::string& verbLines);

// The averaging program for the options, or empty when there is none; status is then the
// exit status, after the reason has been shown.
std::string AveragingProgramFor(const RunOptions& options, int& status);

// "traverse-archive: message" and the hint, on standard error; returns EXIT_USAGE.
int UsageError(const std::string& message);

// A problem with one of the inputs: "traverse-archive: message" on standard error.
void Complain(const std::string& message);

// What finding the runs tells the user, on standard error: what it passed over, the paths
// that hold no run, and "no runs found" when there is none at all. True when there was no
// error and some run was found; the verbs end with EXIT_PROBLEMS otherwise.
bool TellWhatWasFound(const RunList& list);

// Whether -o FILE may be written by a verb that reads the runs: never when FILE is a file of
// one of them or has a run file's extension (EXIT_USAGE), with --force or not; otherwise
// always with --force, and without it only when FILE does not exist (EXIT_PROBLEMS).
// EXIT_OK, or the status after a complaint, so that a verb can refuse before its work.
int OutputRefusalStatus(const std::string& output, bool force, const RunList& runs);

// Text to standard output, flushed. False, after a complaint, when it cannot be written.
bool WriteStandardOutput(const std::string& text);

// A verb's whole result to standard output, or with -o FILE written atomically to FILE,
// which is replaced only with --force. False, after a complaint, when it cannot be written.
bool WriteVerbOutput(const std::string& output, const std::string& text, bool force);

}  // namespace archive
