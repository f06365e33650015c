// The operating-system seam on POSIX: children started with vfork and exec and awaited by
// one ppoll loop on the caller's thread, signals taken synchronously, link() for results.
// While other children run, a new one is started on a thread of its own (child_start_posix),
// so that the caller goes on with the ended ones while the kernel loads the program; all
// else is the caller's thread's. A child leaves the set that kills act on in the same step
// that reaps it, so a process number the system has given to another process is never
// signalled, and one still being started is never signalled at all.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "toolos/child_start_posix.h"
#include "toolos/os.h"

namespace toolos {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MAX_ERROR_OUTPUT = 1 << 16;

struct Child {
  std::size_t tag = 0;
  std::uint64_t serial = 0;  // this seam's own number for it, unique
  bool starting = false;     // handed to the starting thread, its number not known yet
  std::string program;       // for the reason when it cannot start
  pid_t pid = 0;             // 0 while starting and once reaped: then nothing may signal it
  int errorPipe = -1;        // the read end of its standard error; -1 after its end
  std::string errorOutput;
  Clock::time_point deadline = Clock::time_point::max();
  bool timedOut = false;
};

std::vector<Child> running;
std::deque<ChildEnd> ended;
std::uint64_t lastSerial = 0;
volatile sig_atomic_t caughtSignal = 0;
int interruptionSignal = 0;
int nullOutput = -1;

// Runs only inside ppoll, the one place where the watched signals are not blocked.
void NoteSignal(int signal) {
  if (signal != SIGCHLD && caughtSignal == 0) caughtSignal = signal;
}

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

std::string Reason(int error) { return std::strerror(error); }

// Descriptors 0 to 2 are the child's own: one of ours there would be overwritten by the
// others' dup2 in the child, so it is moved above them.
int AboveStandard(int descriptor) {
  if (descriptor < 0 || descriptor > STDERR_FILENO) return descriptor;
  int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(descriptor);
  return moved;
}

bool MakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  ends[0] = AboveStandard(ends[0]);
  ends[1] = AboveStandard(ends[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  int error = errno;
  if (ends[0] >= 0) close(ends[0]);
  if (ends[1] >= 0) close(ends[1]);
  errno = error;
  return false;
}

void NoteUnstarted(std::size_t tag, const std::string& reason) {
  ChildEnd end;
  end.tag = tag;
  end.started = false;
  end.errorOutput = reason;
  ended.push_back(std::move(end));
}

// Takes what the child's pipe holds now; closes it at its end.
void ReadErrorPipe(Child& child, bool drain) {
  char buffer[4096];
  while (child.errorPipe >= 0) {
    if (drain) {
      // Something the child started may hold the pipe open; only what is there is taken.
      pollfd ready{child.errorPipe, POLLIN, 0};
      if (poll(&ready, 1, 0) <= 0) break;
    }
    ssize_t count = read(child.errorPipe, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      close(child.errorPipe);
      child.errorPipe = -1;
      break;
    }
    std::size_t room = MAX_ERROR_OUTPUT - std::min(MAX_ERROR_OUTPUT, child.errorOutput.size());
    child.errorOutput.append(buffer, std::min(room, static_cast<std::size_t>(count)));
    if (!drain) break;
  }
}

void NoteEnd(Child& child, int waitStatus) {
  ReadErrorPipe(child, true);
  if (child.errorPipe >= 0) close(child.errorPipe);
  ChildEnd end;
  end.tag = child.tag;
  end.exited = WIFEXITED(waitStatus);
  end.status = end.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
  end.timedOut = child.timedOut;
  end.errorOutput = std::move(child.errorOutput);
  ended.push_back(std::move(end));
}

// Takes what the starting thread has done: a started child gets its number; one that could
// not start leaves the set and is reported so. Whether there was anything to take.
bool TakeStarts(bool wait) {
  std::vector<posix::StartResult> results = posix::TakeStarted(wait);
  for (const posix::StartResult& result : results) {
    auto found = std::find_if(running.begin(), running.end(), [&result](const Child& child) {
      return child.serial == result.serial;
    });
    if (found == running.end()) continue;
    found->starting = false;
    if (result.pid != 0) {
      found->pid = result.pid;
      continue;
    }
    close(found->errorPipe);
    std::size_t tag = found->tag;
    std::string reason = "cannot start " + found->program + ": " + Reason(result.error);
    running.erase(found);
    NoteUnstarted(tag, reason);
  }
  return !results.empty();
}

bool AnyStarting() {
  return std::any_of(running.begin(), running.end(),
                     [](const Child& child) { return child.starting; });
}

// Reaps every child that has ended. Each is looked at first without reaping (WNOWAIT),
// taken out of the set, and only then reaped.
void ReapEnded() {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    pid_t pid = info.si_pid;
    auto found = std::find_if(running.begin(), running.end(),
                              [pid](const Child& child) { return child.pid == pid; });
    // Perhaps one that the starting thread has just started: its number first.
    if (found == running.end() && AnyStarting() && TakeStarts(true)) continue;
    bool ours = found != running.end();
    Child child;
    if (ours) {
      child = std::move(*found);
      running.erase(found);
    }
    child.pid = 0;
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (ours) NoteEnd(child, waitStatus);
  }
}

void KillOverdue(Clock::time_point now) {
  for (Child& child : running) {
    if (child.starting || child.timedOut || now < child.deadline) continue;
    child.timedOut = true;
    kill(child.pid, SIGKILL);
  }
}

// Waits at most until deadline (or the next child's time limit) for a child's output, a
// child's end or a signal, and takes what came.
void AwaitEvents(Clock::time_point deadline) {
  Clock::time_point until = deadline;
  std::vector<pollfd> pipes;
  std::vector<Child*> owners;
  for (Child& child : running) {
    if (!child.timedOut) until = std::min(until, child.deadline);
    if (child.errorPipe < 0) continue;
    pipes.push_back({child.errorPipe, POLLIN, 0});
    owners.push_back(&child);
  }
  auto wait = std::max(Clock::duration::zero(), until - Clock::now());
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  timespec limit{static_cast<time_t>(seconds.count()),
                 static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
  sigset_t none;
  sigemptyset(&none);
  int ready = ppoll(pipes.data(), pipes.size(), &limit, &none);
  for (std::size_t i = 0; ready > 0 && i < pipes.size(); ++i) {
    if (pipes[i].revents != 0) ReadErrorPipe(*owners[i], false);
  }
  ReapEnded();
}

// Takes a pending Ctrl-C or termination request without waiting.
void TakePendingInterruption() {
  if (interruptionSignal == 0 && caughtSignal != 0) interruptionSignal = caughtSignal;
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
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // Handlers, not SIG_IGN: an ignored signal would be thrown away even while blocked, and
  // SIGCHLD must interrupt ppoll.
  sigaction(SIGCHLD, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  sigset_t set = WatchedSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

int InterruptionExitStatus() {
  TakePendingInterruption();
  return interruptionSignal == 0 ? 0 : 128 + interruptionSignal;
}

void StartChild(const ChildCommand& command, std::size_t tag) {
  if (nullOutput < 0) nullOutput = AboveStandard(open("/dev/null", O_WRONLY | O_CLOEXEC));
  int input[2];
  int errors[2];
  if (!MakePipe(input)) return NoteUnstarted(tag, Reason(errno));
  // The answers fit in the pipe, so they are written before the child exists.
  ssize_t written = write(input[1], command.input.data(), command.input.size());
  int writeError = errno;
  close(input[1]);
  if (written != static_cast<ssize_t>(command.input.size())) {
    close(input[0]);
    return NoteUnstarted(tag, Reason(writeError));
  }
  if (!MakePipe(errors)) {
    int error = errno;
    close(input[0]);
    return NoteUnstarted(tag, Reason(error));
  }

  Child child;
  child.tag = tag;
  child.serial = ++lastSerial;
  child.errorPipe = errors[0];
  if (command.timeLimit.count() > 0) child.deadline = Clock::now() + command.timeLimit;
  posix::StartRequest request{child.serial, command.program, command.arguments, command.directory,
                              input[0],     nullOutput,      errors[1]};
  if (running.empty()) {
    // Nothing to go on with meanwhile: started here.
    posix::StartResult result = posix::StartNow(request);
    if (result.pid == 0) {
      close(errors[0]);
      return NoteUnstarted(tag, "cannot start " + command.program + ": " + Reason(result.error));
    }
    child.pid = result.pid;
  } else {
    child.starting = true;
    child.program = command.program;
    posix::StartLater(std::move(request));
  }
  running.push_back(std::move(child));
}

std::optional<ChildEnd> WaitForChild(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    TakePendingInterruption();
    if (interruptionSignal != 0) return std::nullopt;
    TakeStarts(false);
    if (!ended.empty()) {
      ChildEnd end = std::move(ended.front());
      ended.pop_front();
      return end;
    }
    const auto now = Clock::now();
    if (running.empty() || now >= deadline) return std::nullopt;
    KillOverdue(now);
    AwaitEvents(deadline);
  }
}

void KillChildren() {
  // Those not started yet never will be; the one being started is waited for.
  posix::StopStarting();
  TakeStarts(false);
  for (const Child& child : running) {
    if (child.pid > 0) kill(child.pid, SIGKILL);
  }
  for (Child& child : running) {
    while (child.pid > 0 && waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    child.pid = 0;
    if (child.errorPipe >= 0) close(child.errorPipe);
  }
  running.clear();
  ended.clear();
}

std::string MakeScratchDirectory(const std::string& prefix, std::string& reason) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp");
  if (pattern.front() != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) {
      reason = Reason(errno);
      return {};
    }
    pattern = std::string(here) + "/" + pattern;
  }
  pattern += "/" + prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    reason = "cannot make a directory in " + pattern.substr(0, pattern.rfind('/')) + ": " +
             Reason(errno);
    return {};
  }
  return pattern;
}

bool ProcessIsGone(unsigned long number) {
  if (number == 0 || number > static_cast<unsigned long>(INT_MAX)) return false;
  return kill(static_cast<pid_t>(number), 0) != 0 && errno == ESRCH;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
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

void KeepRunningOnClosedPipes() { signal(SIGPIPE, SIG_IGN); }

bool ReplaceName(const std::string& from, const std::string& to, std::string& reason) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  reason = Reason(errno);
  return false;
}

NewFileOutcome WriteNewFile(const std::string& path, std::string_view text, std::string& reason) {
  // The permissions that an ordinary new file gets under the process's umask.
  mode_t mask = umask(0);
  umask(mask);
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(0666 & ~mask));
  if (descriptor < 0) {
    if (errno == EEXIST) return NewFileOutcome::EXISTS;
    reason = Reason(errno);
    return NewFileOutcome::FAILED;
  }
  std::size_t at = 0;
  int error = 0;
  while (error == 0 && at < text.size()) {
    ssize_t done = write(descriptor, text.data() + at, text.size() - at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error = done < 0 ? errno : EIO;
    } else {
      at += static_cast<std::size_t>(done);
    }
  }
  if (error == 0 && fsync(descriptor) != 0) error = errno;
  if (close(descriptor) != 0 && error == 0) error = errno;
  if (error != 0) {
    reason = Reason(error);
    return NewFileOutcome::FAILED;
  }
  return NewFileOutcome::WRITTEN;
}

void RemoveName(const std::string& path) { unlink(path.c_str()); }

std::error_code ListDirectory(const std::string& directory, std::vector<ListedName>& names) {
  names.clear();
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return {errno, std::generic_category()};
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::UNKNOWN;
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::REGULAR;
        break;
      case DT_DIR:
        kind = EntryKind::DIRECTORY;
        break;
      case DT_LNK:
        kind = EntryKind::SYMBOLIC_LINK;
        break;
      case DT_UNKNOWN:
        break;
      default:
        kind = EntryKind::OTHER;
        break;
    }
    names.push_back({std::string(name), kind});
  }
  closedir(listing);
  if (error != 0) return {error, std::generic_category()};
  return {};
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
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

}  // namespace toolos
