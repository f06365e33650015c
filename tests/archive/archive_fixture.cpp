// Scratch directories, generated runs and tool processes for the traverse-archive tests.
#include "archive_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <thread>

// Runs tools as child processes with their streams on files, a pipe or a pseudo-terminal, and
// collects exit statuses and bytes for tests to compare. Spawn starts a tool and WaitForTool polls
// it through CheckTool, which kills the tool's whole process group at the deadline; RunProcess
// joins the two, while the terminal variant has its own spawn and reading loop. A started pid is
// to be waited for exactly once, since a reaped pid is no longer a child of this process. Both
// spawns pass environ, so a TMPDIR set by PrivateTemporaryDirectory reaches the tools started
// after it.
extern char** environ;

namespace archive_test {
namespace {

// Builds the null-terminated argv with the program as argv[0]. The pointers borrow from program
// and words, so both must outlive the spawn and stay unchanged until then.
std::vector<char*> Words(const std::string& program, const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A tool on a terminal that has not ended by then is taken for hung: it and its children
// are killed, so that the test fails at once instead of at the test runner's limit.
constexpr std::chrono::seconds TERMINAL_RUN_LIMIT(60);

// Each tool starts a process group of its own, which takes in its children too.
struct OwnProcessGroup {
  OwnProcessGroup() {
    posix_spawnattr_init(&attributes);
    // Group 0 stands for the child's own pid, so the group id equals the pid and kill(-pid)
    // reaches the whole group. Without the flag set below, the spawn would ignore this attribute.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  ~OwnProcessGroup() { posix_spawnattr_destroy(&attributes); }
  OwnProcessGroup(const OwnProcessGroup&) = delete;
  OwnProcessGroup& operator=(const OwnProcessGroup&) = delete;
  posix_spawnattr_t attributes;
};

// KILLED also covers a failed waitpid, where nothing was killed; in both cases a test failure has
// been recorded and there is no exit status to use.
enum class ToolState { RUNNING, ENDED, KILLED };

// Whether the process has ended (its wait status then in waitStatus), or is killed with its
// process group and reaped because the deadline has passed.
ToolState CheckTool(pid_t pid, std::chrono::steady_clock::time_point deadline,
                    std::chrono::seconds limit, int& waitStatus) {
  const pid_t ended = waitpid(pid, &waitStatus, WNOHANG);
  if (ended == pid) return ToolState::ENDED;
  // An interrupted wait is not a failure: it falls through to the deadline check and the caller
  // asks again.
  if (ended < 0 && errno != EINTR) {
    ADD_FAILURE() << "waitpid: " << std::strerror(errno);
    return ToolState::KILLED;
  }
  if (std::chrono::steady_clock::now() < deadline) return ToolState::RUNNING;
  // The negative pid addresses the process group. The loop below then reaps the tool itself, so
  // that no zombie is left behind.
  kill(-pid, SIGKILL);
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  ADD_FAILURE() << "the tool still ran after " << limit.count()
                << " s, and was killed with its children";
  return ToolState::KILLED;
}

// output: a file, or with outputPipe its descriptor.
pid_t Spawn(const std::string& program, const std::vector<std::string>& words,
            const fs::path& directory, const fs::path& output, const fs::path& errors,
            const std::string& input = "/dev/null", int outputPipe = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added. The streams are opened before the change of
  // directory, so relative paths for them are resolved against this process's directory, not the
  // tool's.
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  if (outputPipe >= 0) {
    // The copy on descriptor 1 does not inherit close-on-exec, so it stays open in the tool
    // although the pipe's own descriptors close.
    posix_spawn_file_actions_adddup2(&actions, outputPipe, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv = Words(program, words);
  pid_t pid = -1;
  OwnProcessGroup group;
  int error = posix_spawn(&pid, program.c_str(), &actions, &group.attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << program;
  return pid;
}

// Folds both ways of ending into one number, as a shell does: exit(3) gives 3, and death by
// SIGKILL (9) gives 128 + 9 = 137.
int StatusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

ToolResult RunProcess(const std::string& program, const std::vector<std::string>& words,
                      const fs::path& directory, const std::string& input = "/dev/null") {
  // Files rather than pipes take the output, so a tool that writes a lot cannot block while nobody
  // reads. They are read after the tool has ended and before this directory goes.
  ScratchDirectory outputs;
  ToolResult result;
  pid_t pid =
      Spawn(program, words, directory, outputs.Path() / "out", outputs.Path() / "err", input);
  result.status = WaitForTool(pid);
  result.output = ReadBytes(outputs.Path() / "out");
  result.errors = ReadBytes(outputs.Path() / "err");
  return result;
}

}  // namespace

// A file that cannot be opened reads as an empty string, so a missing output shows up as a
// difference in the caller's comparison.
std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string WithLineEnds(const std::string& crLfText, const std::string& lineEnd) {
  std::string text;
  for (std::size_t at = 0; at < crLfText.size(); ++at) {
    // At the last character compare sees one character and cannot match, so a lone CR or LF is
    // copied as it is. "a\r\nb" with "\n" becomes "a\nb".
    if (crLfText.compare(at, 2, "\r\n") == 0) {
      text += lineEnd;
      ++at;
    } else {
      text += crLfText[at];
    }
  }
  return text;
}

std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void MakeRun(const fs::path& directory, const std::string& description, const std::string& samples,
             int points, const std::vector<std::string>& options) {
  std::vector<std::string> words = options;
  words.insert(words.end(), {"--points", std::to_string(points), (directory / description).string(),
                             (directory / samples).string()});
  ToolResult made = RunProcess(MAKE_RUN_PATH, words, directory);
  // ASSERT leaves this function alone: the calling test goes on, with the failure recorded.
  ASSERT_EQ(made.status, 0) << made.errors;
}

std::string AveragesOf(const fs::path& description, const fs::path& samples) {
  ScratchDirectory work;
  // Fixed short names keep the caller's paths, however long, out of the program's arguments, and
  // working on copies leaves the originals untouched.
  fs::copy_file(description, work.Path() / "R.DT1");
  fs::copy_file(samples, work.Path() / "R.DT2");
  // Standard input holds three empty lines and then ends, so the program can never wait for a
  // person to type.
  WriteBytes(work.Path() / "answers", "\n\n\n");
  ToolResult run = RunProcess(TRAVERSE_AVERAGE_PATH, {"R.DT1", "R.DT2", "R.TAV"}, work.Path(),
                              (work.Path() / "answers").string());
  EXPECT_EQ(run.status, 0) << run.errors;
  return ReadBytes(work.Path() / "R.TAV");
}

PrivateTemporaryDirectory::PrivateTemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "ta-XXXXXX").string();
  // mkdtemp replaces the X's in place, hence the writable string. On failure path_ stays empty,
  // which tells the destructor that TMPDIR was never changed.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = pattern;
  const char* old = std::getenv("TMPDIR");
  // An unset TMPDIR and an empty one are kept apart, so that the destructor restores exactly what
  // was there. Nested objects must therefore end in reverse order of their creation.
  hadValue_ = old != nullptr;
  if (hadValue_) oldValue_ = old;
  setenv("TMPDIR", path_.c_str(), 1);
}

PrivateTemporaryDirectory::~PrivateTemporaryDirectory() {
  if (path_.empty()) return;
  if (hadValue_) {
    setenv("TMPDIR", oldValue_.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of a
  // destructor.
  fs::remove_all(path_, ignored);
}

ToolResult RunTool(const std::vector<std::string>& words, const fs::path& directory) {
  return RunProcess(TRAVERSE_ARCHIVE_PATH, words, directory);
}

ToolResult RunToolWithOutput(const std::vector<std::string>& words, const fs::path& directory,
                             const fs::path& output) {
  ScratchDirectory outputs;
  int ends[2] = {-1, -1};
  if (output.empty()) {
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // With the reading end closed before the tool starts, its first write to standard output
    // already finds no reader.
    close(ends[0]);
  }
  pid_t pid = Spawn(TRAVERSE_ARCHIVE_PATH, words, directory, output, outputs.Path() / "err",
                    "/dev/null", ends[1]);
  if (ends[1] >= 0) close(ends[1]);
  ToolResult result;
  result.status = WaitForTool(pid);
  result.errors = ReadBytes(outputs.Path() / "err");
  return result;
}

// The caller must keep outputs in place while the tool runs and pass the pid to WaitForTool, which
// reaps it.
pid_t StartTool(const std::vector<std::string>& words, const fs::path& directory,
                const fs::path& outputs) {
  return Spawn(TRAVERSE_ARCHIVE_PATH, words, directory, outputs / "out", outputs / "err");
}

int WaitForTool(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::microseconds(100);
  int waitStatus = 0;
  for (;;) {
    const ToolState state = CheckTool(pid, deadline, limit, waitStatus);
    if (state == ToolState::ENDED) return StatusOf(waitStatus);
    if (state == ToolState::KILLED) return -1;
    std::this_thread::sleep_for(pause);
    // The pause doubles from 100 µs (200, 400, 800, 1600) up to 2000 µs: short runs are noticed
    // quickly and long ones cost little polling.
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

TerminalRun RunToolWithTerminalErrors(const std::vector<std::string>& words,
                                      const fs::path& directory, unsigned short columns) {
  TerminalRun run;
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  // grantpt and unlockpt must come before the other side is opened.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  // The size is set before the spawn, so the tool finds the wanted width from its first query on.
  ioctl(master, TIOCSWINSZ, &size);
  std::string terminal = ptsname(master);
  ScratchDirectory outputs;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (outputs.Path() / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  // The tool must not hold the reading side of its own terminal.
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::string program = TRAVERSE_ARCHIVE_PATH;
  std::vector<char*> argv = Words(program, words);
  pid_t pid = -1;
  OwnProcessGroup group;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, &group.attributes, argv.data(), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  // The terminal is read until the tool has gone and the last holder of the terminal has
  // closed it: only then does the reading end (in an error), with all that was written read,
  // however far behind this reader was. The tool is waited for once, whatever remains.
  const auto deadline = std::chrono::steady_clock::now() + TERMINAL_RUN_LIMIT;
  bool ended = false;
  for (;;) {
    // Once the tool is reaped its pid must not be waited for again; from then on the loop only
    // drains the terminal, still under the same deadline, as a child of the tool may hold it open.
    if (!ended) {
      int waitStatus = 0;
      const ToolState state = CheckTool(pid, deadline, TERMINAL_RUN_LIMIT, waitStatus);
      if (state == ToolState::KILLED) break;
      ended = state == ToolState::ENDED;
      if (ended) run.status = StatusOf(waitStatus);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the terminal is still open after the tool has ended";
      break;
    }
    pollfd ready{master, POLLIN, 0};
    // The timeout of 100 ms brings the loop back to check the tool even when nothing is written.
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count > 0) {
      run.terminal.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      // The terminal's other side is closed by all: nothing more can come.
      if (ended) break;
      // Closed while the tool runs: only its end is left to wait for.
      run.status = WaitForTool(pid, std::chrono::duration_cast<std::chrono::seconds>(
                                        deadline - std::chrono::steady_clock::now()));
      break;
    }
  }
  close(master);
  run.output = ReadBytes(outputs.Path() / "out");
  return run;
}

fs::path WriteWrapper(const fs::path& path, const std::string& body) {
  WriteBytes(path, "#!/bin/sh\nTRAVERSE_AVERAGE='" + ProgramPath() + "'\n" + body + "\n");
  // A newly written file is not executable. WriteBytes has closed it by now, which matters because
  // Linux refuses to execute a file still open for writing.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  return path;
}

std::string ProgramPath() { return TRAVERSE_AVERAGE_PATH; }

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once even with a limit of
  // zero. Its own running time is not cut short.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace archive_test
