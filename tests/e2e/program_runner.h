// Runs the real traverse-average binary in a temporary directory, with redirected
// streams or on a pseudo-terminal, and captures what it wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

namespace e2e {

// The program under test: TRAVERSE_PROGRAM, or the binary of this build tree. A runner
// prefix (TRAVERSE_PROGRAM_RUNNER, such as an emulator) may stand before it.
std::string ProgramPath();
std::vector<std::string> RunnerPrefix();
bool HasRunner();

using test_support::TemporaryDirectory;

enum class InputKind { FILE, PIPE, CLOSED_OUTPUT };

struct RunResult {
  std::string standardOutput;
  std::string standardError;
  int status = -1;
};

// Whom the program runs as. Root passes every permission check, so where a test needs a
// refusal, a run by root drops to user and group 65534 (nobody) before the program starts.
enum class RunAs { TEST_USER, UNPRIVILEGED };

// Makes the directory and its files readable for an unprivileged run and, when the tests
// run as root, copies the program into it (the build tree may be out of that user's reach).
// Returns why such a run cannot be made here, or an empty string.
std::string PrepareUnprivilegedRun(const TemporaryDirectory& directory);

// Standard input from a file (or a pipe) holding `input`; standard output and error
// redirected to files.
RunResult RunRedirected(const TemporaryDirectory& directory, const std::string& input,
                        const std::vector<std::string>& words = {},
                        InputKind kind = InputKind::FILE, RunAs runAs = RunAs::TEST_USER);

// Standard input from a file holding `input`, standard output opened on `outputPath`
// (such as /dev/full), standard error captured; standardOutput stays empty.
RunResult RunWithOutputTo(const TemporaryDirectory& directory, const std::string& input,
                          const std::string& outputPath,
                          const std::vector<std::string>& words = {});

// How a session on a terminal runs the program, and what it does after the program ended.
enum class AfterProgram {
  NOTHING,
  // Shows what is still queued on the terminal as "[input left: BYTES]", as the shell
  // would read it next.
  SHOW_INPUT_LEFT,
  // The program runs in a background process group of the terminal, as a job started
  // with "&" does, with SIGTTIN ignored: a read of the terminal fails there instead of
  // stopping it. A stop by a signal shows as "[stopped by signal N]", the program is
  // killed and the session ends with status 124.
  RUN_IN_BACKGROUND,
};

// A session on a pseudo-terminal: standard input, output and error are the terminal.
class TerminalSession {
 public:
  TerminalSession(const TemporaryDirectory& directory, const std::vector<std::string>& words = {},
                  AfterProgram after = AfterProgram::NOTHING);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  // Waits until the screen output so far ends with `text` (false on timeout).
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Type(const std::string& keys);
  // Reads to the end and waits for the process; returns its status.
  int Finish();
  const std::string& Screen() const { return screen_; }

 private:
  void Pump(int timeoutMilliseconds);
  int master_ = -1;
  int child_ = -1;
  std::string screen_;
  bool finished_ = false;
};

}  // namespace e2e
