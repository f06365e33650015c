// The statement context, run-time error reports and the three ways a run ends.
#pragma once

#include <string>
#include <string_view>

namespace recordio {

struct Connection;

enum class StatementKind : unsigned char { NONE, OPEN, CLOSE, READ, WRITE };

struct StatementContext {
  StatementKind statement = StatementKind::NONE;
  Connection* current = nullptr;
  std::string nameBeingOpened;  // the open's name buffer
};

StatementContext& CurrentStatement();
// Starts a statement: sets its kind, with no current connection yet.
void BeginStatement(StatementKind statement);

// Reports the error and ends the run with status 1. Returns only while the exit actions
// of a run that already reported an error are running; the caller then goes on.
void RaiseRunTimeError(int number);
// For paths that cannot go on: never returns.
[[noreturn]] void RaiseFatalError(int number);
bool ReportingStarted();

// What EndRun does before the process ends. There is one: closing every unit. When the
// action itself ends the run (a file's last bytes fail to be written after an arithmetic
// fault), the second action runs instead: it lets go of what the first left open and
// writes nothing.
using ExitAction = void (*)();
void SetExitAction(ExitAction action, ExitAction whenCutShort = nullptr);

// Runs the exit actions, then ends the process.
[[noreturn]] void EndRun(int status);

// Writes bytes to a standard handle directly, not through any unit; failures are ignored.
void WriteDirectly(int handle, std::string_view bytes);

// Back to the state at start-up (for tests and fuzzing).
void ResetRunEnd();

}  // namespace recordio
