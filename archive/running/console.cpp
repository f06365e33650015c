// The status line and the ordered report lines.
#include "archive/running/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runfiles/line_text.h"
#include "toolos/os.h"

namespace archive {
namespace {

// Prints the reports in the order of the runs although they may arrive in any order, and keeps a
// status line on the terminal. SetReport files a report under its index, prints what has become
// printable and then has ShowProgress redraw the status line. The two outputs may share a screen,
// so the status line is erased before report text is written. statusLength_ holds the width to
// blank out, zero when no line is shown. No lock is taken, so calls must not overlap.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

std::string Rounded(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f" : "%.0f", value);
  return text;
}

}  // namespace

// For 3 runs, the counts 3 "stored" and 0 "failed" give "3 runs: 3 stored", and withZeros adds ",
// 0 failed". The colon comes with the first count shown, so without one the text is just "3 runs".
std::string CountSummary(std::size_t runs,
                         const std::vector<std::pair<std::size_t, std::string>>& counts,
                         bool withZeros) {
  std::string text = std::to_string(runs) + (runs == 1 ? " run" : " runs");
  const char* separator = ": ";
  for (const auto& [count, name] : counts) {
    if (count == 0 && !withZeros) continue;
    text += separator + std::to_string(count) + " " + name;
    separator = ", ";
  }
  return text;
}

std::string ProgressText(std::size_t done, std::size_t total, std::size_t failures,
                         double seconds) {
  std::string text = std::to_string(done) + "/" + std::to_string(total) + " done";
  if (failures > 0) text += ", " + std::to_string(failures) + " failed";
  // Keeps zero out of both divisors. With 10 of 30 done in 4 seconds the rate is 2.5 and the rest
  // takes 20 / 2.5 = 8, shown as "8.0 s left".
  if (seconds > 0 && done > 0) {
    double rate = static_cast<double>(done) / seconds;
    text += ", " + Rounded(rate) + " runs/s";
    if (done < total) {
      text += ", " + Rounded(static_cast<double>(total - done) / rate) + " s left";
    }
  }
  return text;
}

Console::Console(std::size_t runCount, bool quiet)
    : reports_(runCount),
      quiet_(quiet),
      terminal_(toolos::StandardErrorIsTerminal()),
      start_(std::chrono::steady_clock::now()) {}

Console::~Console() { EraseStatus(); }

void Console::SetReport(std::size_t index, Report report) {
  if (report.problem) ++failures_;
  ++done_;
  report.text = runfiles::ShownLines(report.text);
  reports_[index] = std::move(report);
  bool printed = false;
  // Stops at the first run without a report: if run 1 ends before run 0, its text waits, and the
  // report of run 0 then prints both.
  while (nextToPrint_ < reports_.size() && reports_[nextToPrint_]) {
    Report& next = *reports_[nextToPrint_];
    if (!quiet_ || next.problem) {
      if (!printed) EraseStatus();
      Write(stdout, next.text);
      printed = true;
    }
    next.text.clear();
    ++nextToPrint_;
  }
  if (printed) Write(stdout, {});
  ShowProgress(printed);
}

void Console::ShowProgress(bool force) {
  if (!terminal_) return;
  auto now = std::chrono::steady_clock::now();
  if (!force && statusLength_ > 0 && now - lastDrawn_ < REDRAW_INTERVAL) return;
  lastDrawn_ = now;
  double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = ProgressText(done_, reports_.size(), failures_, seconds);
  std::size_t columns = toolos::TerminalColumns();
  // The last column stays free: writing into it makes some terminals wrap.
  if (columns > 1 && text.size() >= columns) text.resize(columns - 1);
  // Blanks rather than an erase sequence: every console understands them.
  std::string line = "\r" + text;
  // A 20-character text drawn over a width of 24 gets 4 blanks, which cover the old tail.
  if (text.size() < statusLength_) line += std::string(statusLength_ - text.size(), ' ');
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  statusLength_ = text.size() > statusLength_ ? text.size() : statusLength_;
  if (statusLength_ == 0) statusLength_ = 1;
}

void Console::PrintLine(const std::string& line, bool toStandardError) {
  EraseStatus();
  Write(toStandardError ? stderr : stdout, runfiles::ShownInLine(line) + "\n");
}

// Writes and flushes; empty text only flushes. A report may hold a NUL, so the length
// counts, not a terminating zero.
void Console::Write(std::FILE* stream, const std::string& text) {
  if (stream == stdout && outputFailed_) return;
  // Cleared because a failed write need not set errno, and an older value would name the wrong
  // cause.
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  written = std::fflush(stream) == 0 && written;
  if (written || stream != stdout) return;
  // Set before anything else is printed, so the failure is reported once and later standard output
  // is dropped.
  outputFailed_ = true;
  int error = errno;
  EraseStatus();
  std::fprintf(stderr, "traverse-archive: standard output: cannot write (%s); stopped\n",
               error != 0 ? std::strerror(error) : "write error");
  std::fflush(stderr);
}

void Console::EraseStatus() {
  if (statusLength_ == 0) return;
  std::string blank = "\r" + std::string(statusLength_, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  statusLength_ = 0;
}

}  // namespace archive
