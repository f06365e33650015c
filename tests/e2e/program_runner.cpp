// Process control for the end-to-end tests: fork, redirect, pseudo-terminals.
#include "tests/e2e/program_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// Splits at white space and knows no quoting, so a runner path with a blank in it would become two
// words. Text of blanks only gives no words, which HasRunner takes as no runner.
std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Replaces the calling process, so it is called only in a forked child. The command is the
// runner's words, the program, then its own words. If the exec fails, _exit ends the child with
// 127 without flushing stream buffers or running exit handlers copied from the test process.
[[noreturn]] void ExecProgram(const std::vector<std::string>& words,
                              const std::string& program = ProgramPath()) {
  std::vector<std::string> command = RunnerPrefix();
  command.push_back(program);
  command.insert(command.end(), words.begin(), words.end());
  std::vector<char*> arguments;
  // These pointers lead into the strings of command, which must not be changed or resized before
  // the exec.
  for (std::string& word : command) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());
  _exit(127);
}

constexpr uid_t UNPRIVILEGED_USER = 65534;
constexpr gid_t UNPRIVILEGED_GROUP = 65534;

// The order matters: once setuid has given up root, the process may no longer change its groups.
// The caller must not go on to run the program when this returns false.
bool DropPrivileges() {
  return setgroups(0, nullptr) == 0 && setgid(UNPRIVILEGED_GROUP) == 0 &&
         setuid(UNPRIVILEGED_USER) == 0;
}

std::filesystem::path UnprivilegedProgram(const TemporaryDirectory& directory) {
  return directory.Path() / ".program" / std::filesystem::path(ProgramPath()).filename();
}

// Signals are moved above 1000 so that they cannot be mistaken for an exit code, which ends at
// 255: a kill by SIGKILL gives 1009.
int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 1000 + WTERMSIG(waitStatus);
  return -1;
}

}  // namespace

std::string ProgramPath() {
  // A variable that is set but empty counts as not set.
  if (const char* program = std::getenv("TRAVERSE_PROGRAM"); program != nullptr && *program) {
    return program;
  }
  return std::string(TRAVERSE_BINARY_DIR) + "/traverse-average";
}

std::vector<std::string> RunnerPrefix() {
  const char* runner = std::getenv("TRAVERSE_PROGRAM_RUNNER");
  return runner == nullptr ? std::vector<std::string>{} : SplitWords(runner);
}

bool HasRunner() { return !RunnerPrefix().empty(); }

// Call this after the test has written its files, since only entries present now get the added
// rights, and only at the top level of the directory. RunRedirected relies on the program copy
// made here when it drops privileges.
std::string PrepareUnprivilegedRun(const TemporaryDirectory& directory) {
  namespace fs = std::filesystem;
  const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms searchable =
      readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(directory.Path(), searchable, fs::perm_options::add);
  for (const auto& entry : fs::directory_iterator(directory.Path())) {
    fs::permissions(entry.path(), entry.is_directory() ? searchable : readable,
                    fs::perm_options::add);
  }
  // Without root the program runs as the test user anyway, so no copy or probe is needed.
  if (geteuid() != 0) return {};
  if (HasRunner()) return "a runner's own set-up belongs to the user who made it";
  const fs::path copy = UnprivilegedProgram(directory);
  std::error_code failed;
  fs::create_directory(copy.parent_path(), failed);
  fs::permissions(copy.parent_path(), searchable, fs::perm_options::add, failed);
  // The error code form turns a failure into a reason for the caller instead of an exception. A
  // failed create_directory above also shows up here, as the copy then has no place to go.
  if (!fs::copy_file(ProgramPath(), copy, fs::copy_options::overwrite_existing, failed)) {
    return "the program cannot be copied: " + failed.message();
  }
  fs::permissions(copy, searchable, fs::perm_options::add, failed);
  // Whether the directory (and every directory above it) is within that user's reach.
  const pid_t probe = fork();
  if (probe == 0) {
    // Tried in a child because dropping root cannot be undone in the test process. access checks
    // with the real user, which setuid called by root changes too.
    _exit(DropPrivileges() && access(directory.Path().c_str(), R_OK | X_OK) == 0 &&
                  access(copy.c_str(), X_OK) == 0
              ? 0
              : 1);
  }
  int waitStatus = 0;
  // A failed fork must be caught before waitpid, which would take -1 to mean any child.
  if (probe < 0 || waitpid(probe, &waitStatus, 0) != probe || !WIFEXITED(waitStatus)) {
    return "no process could be started to probe";
  }
  if (WEXITSTATUS(waitStatus) != 0) {
    return "user " + std::to_string(UNPRIVILEGED_USER) + " cannot reach " +
           directory.Path().string();
  }
  return {};
}

// Prepares the capture files, forks, redirects and execs in the child, while the parent feeds the
// pipe and collects status and output. In the child, 126 means the directory could not be entered,
// 124 that privileges could not be dropped and 127 that the program could not be started.
RunResult RunRedirected(const TemporaryDirectory& directory, const std::string& input,
                        const std::vector<std::string>& words, InputKind kind, RunAs runAs) {
  const bool dropPrivileges = runAs == RunAs::UNPRIVILEGED && geteuid() == 0;
  const std::filesystem::path capture = directory.Path() / ".capture";
  std::filesystem::create_directory(capture);
  const std::string inputName = (capture / "stdin").string();
  const std::string outputName = (capture / "stdout").string();
  const std::string errorName = (capture / "stderr").string();
  {
    // The inner block closes the stream, so the whole input is on disk before the child opens it.
    std::ofstream file(inputName, std::ios::binary);
    file << input;
  }
  int pipeEnds[2] = {-1, -1};
  // CLOSED_OUTPUT also feeds standard input through a pipe; only FILE reads the input file.
  if (kind != InputKind::FILE && pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  int outputPipe[2] = {-1, -1};
  if (kind == InputKind::CLOSED_OUTPUT) {
    if (pipe(outputPipe) != 0) throw std::runtime_error("pipe");
    // Nobody reads the program's standard output: the read end is gone before the program
    // starts, so its very first write fails, however the two processes are scheduled.
    close(outputPipe[0]);
  }

  pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.Path().c_str()) != 0) _exit(126);
    int in = kind == InputKind::FILE ? open(inputName.c_str(), O_RDONLY) : pipeEnds[0];
    // Opened before privileges are dropped: the open descriptors stay usable afterwards, even if
    // that user could not create files here.
    int out = open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errorName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(kind == InputKind::CLOSED_OUTPUT ? outputPipe[1] : out, 1);
    dup2(err, 2);
    // This also closes the child's copy of the input pipe's write end. With that left open, the
    // program would never see the end of its input.
    for (int descriptor = 3; descriptor < 64; ++descriptor) close(descriptor);
    // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE from its first
    // pipe run on, so the default is restored for the program.
    signal(SIGPIPE, SIG_DFL);
    if (dropPrivileges) {
      if (!DropPrivileges()) _exit(124);
      ExecProgram(words, UnprivilegedProgram(directory).string());
    }
    ExecProgram(words);
  }
  if (kind != InputKind::FILE) {
    // With the parent's read end gone, a write fails once the program has exited instead of
    // blocking on a full pipe.
    close(pipeEnds[0]);
    // Whatever the program does not read is discarded with the pipe.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    // write may take only part of the input. Sending everything before waiting cannot deadlock on
    // output, because the program's output goes to files or to a closed pipe.
    while (written < input.size()) {
      ssize_t put = write(pipeEnds[1], input.data() + written, input.size() - written);
      if (put <= 0) break;
      written += static_cast<std::size_t>(put);
    }
    // Closing the last write end is what gives the program its end of input.
    close(pipeEnds[1]);
  }
  if (kind == InputKind::CLOSED_OUTPUT) close(outputPipe[1]);
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  RunResult result;
  result.status = StatusOf(waitStatus);
  result.standardOutput = directory.Read(".capture/stdout");
  result.standardError = directory.Read(".capture/stderr");
  // Removed only after both captures are read, so that tests listing the directory do not find it.
  std::filesystem::remove_all(capture);
  return result;
}

RunResult RunWithOutputTo(const TemporaryDirectory& directory, const std::string& input,
                          const std::string& outputPath, const std::vector<std::string>& words) {
  const std::filesystem::path capture = directory.Path() / ".capture";
  std::filesystem::create_directory(capture);
  const std::string inputName = (capture / "stdin").string();
  const std::string errorName = (capture / "stderr").string();
  {
    std::ofstream file(inputName, std::ios::binary);
    file << input;
  }
  pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.Path().c_str()) != 0) _exit(126);
    int in = open(inputName.c_str(), O_RDONLY);
    // No O_CREAT, so the target must exist. A relative path is resolved in the run's directory, as
    // chdir has already happened.
    int out = open(outputPath.c_str(), O_WRONLY);
    int err = open(errorName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 125 sets a failed redirection apart from a failed chdir (126) or exec (127).
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int descriptor = 3; descriptor < 64; ++descriptor) close(descriptor);
    ExecProgram(words);
  }
  int waitStatus = 0;
  waitpid(child, &waitStatus, 0);
  RunResult result;
  result.status = StatusOf(waitStatus);
  result.standardError = directory.Read(".capture/stderr");
  std::filesystem::remove_all(capture);
  return result;
}

namespace {

// Runs the program as a child on the same terminal, then reads, without waiting, what is
// still queued there, and shows it; ends with the program's status.
[[noreturn]] void ExecProgramAndShowInputLeft(const std::vector<std::string>& words) {
  // The program gets its own process so that this one outlives it and can look at the terminal
  // afterwards.
  const pid_t program = fork();
  if (program < 0) _exit(125);
  if (program == 0) ExecProgram(words);
  int waitStatus = 0;
  if (waitpid(program, &waitStatus, 0) != program) _exit(125);
  struct termios settings {};
  tcgetattr(0, &settings);
  // Out of canonical mode, a queued line or part of one can be read at once.
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both values at 0, read returns at once, and a result of 0 ends the loop below when the
  // queue is empty.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  // TCSANOW leaves the queued input in place; TCSAFLUSH would throw away the very bytes to be
  // shown.
  tcsetattr(0, TCSANOW, &settings);
  std::string left;
  char bytes[512];
  for (ssize_t got; (got = read(0, bytes, sizeof bytes)) > 0;) {
    left.append(bytes, static_cast<std::size_t>(got));
  }
  const std::string shown = "[input left: " + left + "]";
  if (write(1, shown.data(), shown.size()) < 0) _exit(125);
  _exit(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 124);
}

// Runs the program as a child in a process group of its own, which is then not the
// terminal's foreground group; ends with the program's status, or shows a stop.
[[noreturn]] void ExecProgramInBackground(const std::vector<std::string>& words) {
  const pid_t program = fork();
  if (program < 0) _exit(125);
  if (program == 0) {
    setpgid(0, 0);
    // Set before the exec, since an ignored signal stays ignored in the program that is started.
    signal(SIGTTIN, SIG_IGN);
    ExecProgram(words);
  }
  // Both sides set the group, so that it is set before either goes on.
  setpgid(program, program);
  int waitStatus = 0;
  // WUNTRACED makes waitpid return for a stopped program too; otherwise a stop would leave this
  // process waiting forever.
  if (waitpid(program, &waitStatus, WUNTRACED) != program) _exit(125);
  if (WIFSTOPPED(waitStatus)) {
    const std::string shown = "[stopped by signal " + std::to_string(WSTOPSIG(waitStatus)) + "]";
    if (write(1, shown.data(), shown.size()) < 0) _exit(125);
    // SIGKILL ends even a stopped process, and the second waitpid then collects it.
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    _exit(124);
  }
  _exit(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 124);
}

}  // namespace

TerminalSession::TerminalSession(const TemporaryDirectory& directory,
                                 const std::vector<std::string>& words, AfterProgram after) {
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  // The child gets the terminal as its standard streams and controlling terminal, while the parent
  // keeps the master side, through which it types and reads the screen.
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty");
  if (child_ == 0) {
    if (chdir(directory.Path().c_str()) != 0) _exit(126);
    // The screen shows the program's own bytes: no output processing by the terminal.
    struct termios settings {};
    if (tcgetattr(0, &settings) == 0) {
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(0, TCSANOW, &settings);
    }
    // Neither helper returns, so the plain ExecProgram below is reached only for NOTHING.
    if (after == AfterProgram::SHOW_INPUT_LEFT) ExecProgramAndShowInputLeft(words);
    if (after == AfterProgram::RUN_IN_BACKGROUND) ExecProgramInBackground(words);
    ExecProgram(words);
  }
}

TerminalSession::~TerminalSession() {
  // After Finish the child has been collected and its process number may belong to another
  // process, so it must not be signalled again.
  if (!finished_ && child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Waits up to the timeout and appends at most one read of 4096 bytes. A timeout or a failed read,
// as after the program has closed the terminal, leaves the screen unchanged, so callers loop and
// keep their own deadline.
void TerminalSession::Pump(int timeoutMilliseconds) {
  struct pollfd poller {
    master_, POLLIN, 0
  };
  if (poll(&poller, 1, timeoutMilliseconds) <= 0) return;
  char bytes[4096];
  ssize_t got = read(master_, bytes, sizeof bytes);
  if (got > 0) screen_.append(bytes, static_cast<std::size_t>(got));
}

bool TerminalSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The size test comes first because the unsigned difference would wrap while the screen is
  // shorter than the text. Only the end of the screen counts, so text already followed by more
  // output does not match.
  while (screen_.size() < text.size() ||
         screen_.compare(screen_.size() - text.size(), text.size(), text) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(50);
  }
  return true;
}

void TerminalSession::Type(const std::string& keys) {
  std::size_t written = 0;
  while (written < keys.size()) {
    ssize_t put = write(master_, keys.data() + written, keys.size() - written);
    if (put <= 0) break;
    written += static_cast<std::size_t>(put);
  }
}

int TerminalSession::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int waitStatus = 0;
  for (;;) {
    // The screen is read while waiting, since a program with much to write would otherwise block
    // on a full terminal buffer and never end.
    Pump(20);
    pid_t done = waitpid(child_, &waitStatus, WNOHANG);
    if (done == child_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // A program still running after 20 seconds is killed, which StatusOf reports as 1009.
      kill(child_, SIGKILL);
      waitpid(child_, &waitStatus, 0);
      break;
    }
  }
  // Whatever the program wrote before it ended is still in the terminal.
  for (int round = 0; round < 20; ++round) {
    std::size_t before = screen_.size();
    Pump(10);
    // A round that brings nothing within 10 ms ends the draining; 20 rounds take at most 81920
    // bytes.
    if (screen_.size() == before) break;
  }
  finished_ = true;
  return StatusOf(waitStatus);
}

}  // namespace e2e
