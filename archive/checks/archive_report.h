// One self-contained HTML page about an archive of runs: a summary, a table of the runs,
// and for each run its profile picture with its findings beside it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive/checks/run_check.h"

namespace archive {

// What verify said of a run, when it was asked: a level and a line of text.
struct VerifyVerdict {
  Level level = Level::OK;
  std::string text;
  std::string verdict;  // its name alone: "identical", "truncated", ...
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

// A large archive is shown on several pages, so that a browser can open each one: an index
// with the summary, a histogram of the verdicts and a table of the pages, and pages of at
// most RUNS_PER_PAGE runs each, every page linking to the index and its neighbours.
constexpr std::size_t RUNS_PER_PAGE = 200;

// How many pages of runs the runs take beside the index; 0 when they fit on one page.
std::size_t RunPageCount(std::size_t runs);

// The index and the pages, with pageNames[i] the name (a relative link) of page i + 1 and
// indexName that of the index.
std::string RenderArchiveIndex(const std::vector<ReportedRun>& runs, bool verifyAsked,
                               const std::vector<std::string>& pageNames);
std::string RenderArchivePage(const std::vector<ReportedRun>& runs, bool verifyAsked,
                              std::size_t page, const std::string& indexName,
                              const std::vector<std::string>& pageNames);

}  // namespace archive
