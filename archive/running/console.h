// What the tool shows: report lines in run order on standard output, and on a terminal one
// live status line on standard error, rewritten in place and erased at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace archive {

struct Report {
  std::string text;      // one or more lines, each ending in "\n"
  bool problem = false;  // shown also under --quiet
};

class Console {
 public:
  Console(std::size_t runCount, bool quiet);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Takes the report of run index and prints every report that is now next in run order.
  void SetReport(std::size_t index, Report report);
  // Redraws the status line when it is due.
  void ShowProgress(bool force = false);
  // A line outside the run order (the summary, a warning), on standard output or error.
  void PrintLine(const std::string& line, bool toStandardError = false);
  void EraseStatus();
  // Whether a write to standard output has failed (a closed pipe, a full disk). The failure
  // is told once on standard error, and from then on nothing more is written there.
  bool OutputFailed() const { return outputFailed_; }

 private:
  void Write(std::FILE* stream, const std::string& text);

  std::vector<std::optional<Report>> reports_;
  std::size_t nextToPrint_ = 0;
  std::size_t done_ = 0;
  std::size_t failures_ = 0;
  bool quiet_ = false;
  std::size_t statusLength_ = 0;  // of the status line shown; 0 when none is
  bool terminal_ = false;
  bool outputFailed_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

// "12 runs: 8 averaged, 4 skipped": the counts in the order given, those that are 0 only
// when withZeros.
std::string CountSummary(std::size_t runs,
                         const std::vector<std::pair<std::size_t, std::string>>& counts,
                         bool withZeros = false);

// "12/200 done, 1 failed, 35.2 runs/s, 5 s left": the status line's text.
std::string ProgressText(std::size_t done, std::size_t total, std::size_t failures, double seconds);

}  // namespace archive
