// Run-time error reports, arithmetic faults and the exit actions.
#include "recordio/run_end.h"

#include <cstdio>

#include "platform/platform.h"
#include "recordio/connection.h"
#include "recordio/error_texts.h"
#include "recordio/recordio.h"

namespace recordio {

namespace {

StatementContext statementContext;
bool reportingStarted = false;
ExitAction exitAction = nullptr;
ExitAction cutShortAction = nullptr;

std::string_view StatementText(StatementKind statement) {
  switch (statement) {
    case StatementKind::OPEN:
      return ": OPEN(";
    case StatementKind::CLOSE:
      return ": CLOSE(";
    case StatementKind::READ:
      return ": READ(";
    case StatementKind::WRITE:
      return ": WRITE(";
    case StatementKind::NONE:
      break;
  }
  return ": (";
}

}  // namespace

StatementContext& CurrentStatement() { return statementContext; }

void BeginStatement(StatementKind statement) {
  statementContext.statement = statement;
  statementContext.current = nullptr;
}

bool ReportingStarted() { return reportingStarted; }

void WriteDirectly(int handle, std::string_view bytes) {
  if (!bytes.empty()) platform::Write(handle, bytes.data(), bytes.size());
}

void RaiseRunTimeError(int number) {
  if (reportingStarted) return;
  Connection* current = statementContext.current;
  if (current != nullptr && current->kind == ConnectionKind::TERMINAL) {
    // The unfinished record of a terminal is never shown.
    current->next = 0;
    current->last = -1;
    current->bufferHoldsOutput = false;
    current->dirty = false;
  }
  reportingStarted = true;

  char numberText[8];
  std::snprintf(numberText, sizeof numberText, "F%04d", number);
  std::string report = "\r\nrun-time error ";
  report += numberText;
  report += StatementText(statementContext.statement);
  if (statementContext.statement == StatementKind::OPEN) {
    report += statementContext.nameBeingOpened;
  } else if (current != nullptr) {
    report += current->name;
  }
  report += ")\r\n- ";
  report += RunTimeErrorText(number);
  report += "\r\n";
  WriteDirectly(platform::STANDARD_ERROR, report);
  // The rest of a line that the run did not read (a line too long for the console buffer,
  // type-ahead) must not reach the shell as a command.
  if (platform::IsTerminal(platform::STANDARD_INPUT)) {
    platform::DiscardTypedInput(platform::STANDARD_INPUT);
  }
  EndRun(1);
}

void RaiseFatalError(int number) {
  RaiseRunTimeError(number);
  // Only reached while an ending run closes its units: nothing more can be done here.
  platform::EndProcess(1);
}

void SetExitAction(ExitAction action, ExitAction whenCutShort) {
  exitAction = action;
  cutShortAction = whenCutShort;
}

void EndRun(int status) {
  // The action is taken away before it runs, so that a failure reported from inside it
  // ends the run without running it again; what it left undone is then cut short.
  if (exitAction != nullptr) {
    ExitAction action = exitAction;
    exitAction = nullptr;
    action();
  } else if (cutShortAction != nullptr) {
    ExitAction action = cutShortAction;
    cutShortAction = nullptr;
    action();
  }
  platform::EndProcess(status);
}

void ReportArithmeticFault(int faultNumber) {
  char numberText[8];
  std::snprintf(numberText, sizeof numberText, "M61%02d", faultNumber);
  std::string report = "\r\nrun-time error ";
  report += numberText;
  report += ": MATH\r\n- floating-point error: ";
  report += ArithmeticFaultText(faultNumber);
  report += "\r\n";
  WriteDirectly(platform::STANDARD_ERROR, report);
  EndRun(128 + faultNumber);
}

void ResetRunEnd() {
  statementContext = StatementContext{};
  reportingStarted = false;
  exitAction = nullptr;
  cutShortAction = nullptr;
}

}  // namespace recordio
