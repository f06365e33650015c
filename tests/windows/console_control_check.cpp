// Checks the tool's console control handler on Windows as the system calls it, on a thread
// of its own, for the event named on the command line: while a child runs, the event must
// wake the tool's wait at once with the right status, the handler must return for Ctrl-C
// and Ctrl-Break and hold on for a closed console, a logoff or a shutdown (the system ends
// the process when it returns), and the tool must still be able to kill its children.
// Usage: console_control_check EVENT STAND-IN DIRECTORY; the stand-in program lingers and
// marks in DIRECTORY that it lived on (see stand_in_program.c).
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolos/os.h"
#include "toolos/os_win32_console.h"

namespace {

struct EventCase {
  const char* name;
  DWORD event;
  int status;
  bool returns;
};

constexpr EventCase CASES[] = {
    {"ctrl-c", CTRL_C_EVENT, 130, true},           {"ctrl-break", CTRL_BREAK_EVENT, 143, true},
    {"close", CTRL_CLOSE_EVENT, 143, false},       {"logoff", CTRL_LOGOFF_EVENT, 143, false},
    {"shutdown", CTRL_SHUTDOWN_EVENT, 143, false},
};

DWORD WINAPI DeliverEvent(LPVOID event) {
  toolos::OnConsoleControl(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(event)));
  return 0;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "console_control_check: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: console_control_check EVENT STAND-IN DIRECTORY");
  const EventCase* chosen = nullptr;
  for (const EventCase& each : CASES) {
    if (std::string(argv[1]) == each.name) chosen = &each;
  }
  if (chosen == nullptr) return Fail(std::string("no event ") + argv[1]);

  toolos::CatchInterruptions();
  toolos::ChildCommand command;
  command.program = argv[2];
  command.arguments = {"R.DT1", "R.DT2", "R.TAV"};
  command.directory = argv[3];
  toolos::StartChild(command, 7);
  if (toolos::WaitForChild(std::chrono::milliseconds(500))) {
    return Fail("the stand-in ended before the event");
  }

  HANDLE thread = CreateThread(nullptr, 0, DeliverEvent,
                               reinterpret_cast<LPVOID>(std::uintptr_t{chosen->event}), 0, nullptr);
  if (thread == nullptr) return Fail("cannot start a thread");
  ULONGLONG before = GetTickCount64();
  if (toolos::WaitForChild(std::chrono::milliseconds(20000))) {
    return Fail("a child was reported instead of the interruption");
  }
  if (GetTickCount64() - before > 2000) return Fail("the wait was not cut short");
  if (toolos::InterruptionExitStatus() != chosen->status) {
    return Fail("the status is " + std::to_string(toolos::InterruptionExitStatus()));
  }
  toolos::KillChildren();
  bool returned = WaitForSingleObject(thread, 1000) == WAIT_OBJECT_0;
  if (returned != chosen->returns) {
    return Fail(chosen->returns ? "the handler did not return"
                                : "the handler returned, and the system would end the tool");
  }
  std::printf("%s: ok\n", chosen->name);
  // The held handler's thread ends with the process.
  return 0;
}
