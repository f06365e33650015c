// One self-contained HTML page about an archive of runs: a summary, a table of the runs,
// and for each run its profile picture with its findings beside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/checks/run_check.h"

namespace archive {

// What verify said of a run, when it was asked: a level and a line of text.
struct VerifyVerdict {
  Level level = Level::OK;
  std::string text;
};

struct ReportedRun {
  RunCheck check;
  std::string folder;        // the directory of the run's files, as the runs were found
  std::string averagesText;  // the averages file's bytes; empty when there is none
  std::optional<VerifyVerdict> verified;
};

// The whole page: for each folder an overlay of its runs' profiles (when it has two or
// more to draw) and then its runs. It fetches nothing (a content security policy forbids it),
// carries its pictures inline as SVG, and escapes every text that comes from a file.
std::string RenderArchiveReport(const std::vector<ReportedRun>& runs, bool verifyAsked);

}  // namespace archive
