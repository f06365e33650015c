// The operating-system seam on POSIX: posix_spawn, signals taken synchronously with
// sigtimedwait, link() for results.
// Each child is started and awaited by a thread of its own: posix_spawn holds the calling
// thread until the child has loaded the program, and with one thread starting every child
// that wait, not the cores, would bound how many short runs can go at once.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "archive/os.h"

extern char** environ;

namespace archive::os {
namespace {

constexpr std::size_t MAX_ERROR_OUTPUT = 1 << 16;
// How soon a waiting caller notices Ctrl-C or a termination request.
constexpr auto INTERRUPTION_CHECK = std::chrono::milliseconds(10);

// Shared between the caller's thread and the children's threads, under childLock.
std::mutex childLock;
std::condition_variable childEnded;
std::map<std::size_t, pid_t> runningChildren;  // by tag, once started
std::deque<ChildEnd> ended;
bool killingChildren = false;

// The caller's thread only.
std::map<std::size_t, std::thread> childThreads;  // by tag
int interruptionSignal = 0;
int nullOutput = -1;

void IgnoreSignal(int) {}

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

std::string Reason(int error) { return std::strerror(error); }

// An unnamed file for a child's standard error: it vanishes with its last descriptor.
int UnnamedFile() {
  const char* directory = std::getenv("TMPDIR");
  std::string pattern = std::string(directory != nullptr && *directory ? directory : "/tmp") +
                        "/traverse-archive-XXXXXX";
  int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor >= 0) unlink(pattern.c_str());
  return descriptor;
}

std::string ReadBack(int descriptor) {
  std::string text;
  if (descriptor < 0 || lseek(descriptor, 0, SEEK_SET) < 0) return text;
  char buffer[4096];
  while (text.size() < MAX_ERROR_OUTPUT) {
    ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

void Finish(ChildEnd end) {
  std::lock_guard<std::mutex> guard(childLock);
  runningChildren.erase(end.tag);
  ended.push_back(std::move(end));
  childEnded.notify_one();
}

void FinishUnstarted(std::size_t tag, const std::string& reason) {
  ChildEnd end;
  end.tag = tag;
  end.started = false;
  end.errorOutput = reason;
  Finish(std::move(end));
}

// Starts the child with its answers on standard input and its standard error in errorFile;
// 0 when it cannot be started, with the reason.
pid_t Spawn(const ChildCommand& command, int errorFile, std::string& reason) {
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) {
    reason = Reason(errno);
    return 0;
  }
  // The answers fit in the pipe, so they are written before the child exists.
  ssize_t written = write(input[1], command.input.data(), command.input.size());
  int writeError = errno;
  close(input[1]);
  if (written != static_cast<ssize_t>(command.input.size())) {
    close(input[0]);
    reason = Reason(writeError);
    return 0;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, nullOutput, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorFile, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> words;
  words.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& argument : command.arguments) {
    words.push_back(const_cast<char*>(argument.c_str()));
  }
  words.push_back(nullptr);
  pid_t pid = 0;
  int error =
      posix_spawn(&pid, command.program.c_str(), &actions, &attributes, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input[0]);
  if (error != 0) {
    reason = "cannot start " + command.program + ": " + Reason(error);
    return 0;
  }
  return pid;
}

// The life of one child, on a thread of its own: start it, wait for it, hand in its end.
void RunChild(ChildCommand command, std::size_t tag) {
  int errorFile = UnnamedFile();
  if (errorFile < 0) return FinishUnstarted(tag, Reason(errno));
  std::string reason;
  pid_t pid = Spawn(command, errorFile, reason);
  if (pid == 0) {
    close(errorFile);
    return FinishUnstarted(tag, reason);
  }
  {
    std::lock_guard<std::mutex> guard(childLock);
    // Subtle: KillChildren may have run while this child was being started.
    if (killingChildren) kill(pid, SIGKILL);
    runningChildren[tag] = pid;
  }
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  ChildEnd end;
  end.tag = tag;
  end.exited = WIFEXITED(waitStatus);
  end.status = end.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
  end.errorOutput = ReadBack(errorFile);
  close(errorFile);
  Finish(std::move(end));
}

void JoinChildThread(std::size_t tag) {
  auto found = childThreads.find(tag);
  if (found == childThreads.end()) return;
  found->second.join();
  childThreads.erase(found);
}

// Takes a pending Ctrl-C or termination request without waiting.
void TakePendingInterruption() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  timespec none{0, 0};
  int signal = sigtimedwait(&set, nullptr, &none);
  if (signal > 0 && interruptionSignal == 0) interruptionSignal = signal;
}

}  // namespace

void CatchInterruptions() {
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  // Handlers, not SIG_IGN: an ignored signal would be thrown away even while blocked.
  sigaction(SIGCHLD, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Blocked before any child's thread exists, so that every thread inherits the mask and
  // the signals wait for the caller's sigtimedwait.
  sigset_t set = WatchedSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

int InterruptionExitStatus() {
  TakePendingInterruption();
  return interruptionSignal == 0 ? 0 : 128 + interruptionSignal;
}

void StartChild(const ChildCommand& command, std::size_t tag) {
  if (nullOutput < 0) nullOutput = open("/dev/null", O_WRONLY | O_CLOEXEC);
  childThreads.emplace(tag, std::thread(RunChild, command, tag));
}

std::optional<ChildEnd> WaitForChild(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    TakePendingInterruption();
    if (interruptionSignal != 0) return std::nullopt;
    std::unique_lock<std::mutex> guard(childLock);
    if (!ended.empty()) {
      ChildEnd end = std::move(ended.front());
      ended.pop_front();
      guard.unlock();
      JoinChildThread(end.tag);
      return end;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    childEnded.wait_for(
        guard, std::min<std::chrono::steady_clock::duration>(deadline - now, INTERRUPTION_CHECK));
  }
}

void KillChildren() {
  {
    std::lock_guard<std::mutex> guard(childLock);
    killingChildren = true;
    for (const auto& [tag, pid] : runningChildren) kill(pid, SIGKILL);
  }
  while (!childThreads.empty()) JoinChildThread(childThreads.begin()->first);
  std::lock_guard<std::mutex> guard(childLock);
  ended.clear();
  killingChildren = false;
}

LinkOutcome LinkWithoutReplacing(const std::string& from, const std::string& to,
                                 std::string& reason) {
  if (link(from.c_str(), to.c_str()) == 0) return LinkOutcome::LINKED;
  int error = errno;
  if (error == EEXIST) return LinkOutcome::EXISTS;
  // File systems without hard links (FAT, some network file systems) may still rename
  // without replacing.
  if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS) {
    constexpr unsigned RENAME_NOREPLACE_FLAG = 1;
    if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE_FLAG) == 0) {
      return LinkOutcome::LINKED;
    }
    if (errno == EEXIST) return LinkOutcome::EXISTS;
  }
  reason = Reason(error);
  return LinkOutcome::FAILED;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string OwnExecutablePath() {
  std::string path(PATH_MAX, '\0');
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

}  // namespace archive::os
