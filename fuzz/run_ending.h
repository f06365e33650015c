// Recognising how a run ended from what it wrote: the normal stop, a numbered run-time error
// report, or the overflow report.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

namespace fuzzing {

constexpr std::string_view STOP_TEXT = "Stop - Program terminated.\r\n";
constexpr std::string_view OVERFLOW_REPORT =
    "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";

struct ErrorReport {
  int number = 0;
  std::string statement;  // OPEN, CLOSE, READ or WRITE
  std::string name;
  std::string text;
};

// The first complete run-time error report in the bytes written to standard error:
// CR LF, "run-time error F", four digits, ": STATEMENT(", a name, ")", CR LF, "- ", a
// non-empty text, CR LF.
inline std::optional<ErrorReport> FindErrorReport(std::string_view errors) {
  constexpr std::string_view START = "\r\nrun-time error F";
  constexpr std::string_view STATEMENTS[] = {"OPEN", "CLOSE", "READ", "WRITE"};
  for (std::size_t at = errors.find(START); at != std::string_view::npos;
       at = errors.find(START, at + 1)) {
    std::string_view rest = errors.substr(at + START.size());
    if (rest.size() < 4) continue;
    bool digits = true;
    for (std::size_t index = 0; index < 4; ++index) {
      digits = digits && std::isdigit(static_cast<unsigned char>(rest[index])) != 0;
    }
    if (!digits) continue;
    ErrorReport report;
    report.number = std::stoi(std::string(rest.substr(0, 4)));
    rest.remove_prefix(4);
    bool named = false;
    for (std::string_view statement : STATEMENTS) {
      const std::string opening = ": " + std::string(statement) + "(";
      if (rest.substr(0, opening.size()) == opening) {
        report.statement = statement;
        rest.remove_prefix(opening.size());
        named = true;
        break;
      }
    }
    if (!named) continue;
    const std::size_t close = rest.find(")\r\n- ");
    if (close == std::string_view::npos) continue;
    report.name = rest.substr(0, close);
    rest.remove_prefix(close + 5);
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos || end == 0) continue;
    report.text = rest.substr(0, end);
    return report;
  }
  return std::nullopt;
}

// Status 0 after the stop line, 1 with a numbered report, 132 with the overflow report:
// nothing else is an acceptable end of a run. Returns the report of a status-1 end.
inline std::optional<ErrorReport> RequireOrderlyEnd(int status, std::string_view output,
                                                    std::string_view errors) {
  switch (status) {
    case 0: {
      const bool stopped =
          output.ends_with(STOP_TEXT) ||
          (output.ends_with("\r\n") && output.substr(0, output.size() - 2).ends_with(STOP_TEXT));
      Require(stopped, "a run with status 0 ends its output with the stop line", output);
      return std::nullopt;
    }
    case 1: {
      std::optional<ErrorReport> report = FindErrorReport(errors);
      Require(report.has_value(), "a run with status 1 writes a numbered report", errors);
      Require(report->number >= 6100, "a run-time error number is 6100 or more", errors);
      return report;
    }
    case 132:
      Require(errors.find(OVERFLOW_REPORT) != std::string_view::npos,
              "a run with status 132 writes the overflow report", errors);
      return std::nullopt;
    case -1:
      Fail("the run ends the process (the body returned)");
    default:
      Fail("the run ends with status 0, 1 or 132", std::to_string(status));
  }
}

}  // namespace fuzzing
