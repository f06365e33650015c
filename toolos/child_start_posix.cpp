// Starting children on POSIX: vfork and exec, on the caller's thread or on the starting thread.
#include "toolos/child_start_posix.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern char** environ;

namespace toolos::posix {
namespace {

constexpr int EXEC_FAILED_STATUS = 127;

// Everything the child needs, made before it exists: between vfork and exec it may only
// make system calls, and write why it gave up where the parent reads it after.
struct ChildPlan {
  const char* program = nullptr;
  char* const* words = nullptr;
  const char* directory = nullptr;
  int input = -1, output = -1, error = -1;
  pid_t parent = 0;
  volatile int* startError = nullptr;
};

[[noreturn]] void BecomeChild(const ChildPlan& plan) {
  // The child dies with this process. Subtle: if this process died before the request
  // took effect, the child already has another parent, and must end now.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != plan.parent) {
    *plan.startError = errno != 0 ? errno : ESRCH;
    _exit(EXEC_FAILED_STATUS);
  }
  if (dup2(plan.input, STDIN_FILENO) < 0 || dup2(plan.output, STDOUT_FILENO) < 0 ||
      dup2(plan.error, STDERR_FILENO) < 0 || chdir(plan.directory) != 0) {
    *plan.startError = errno;
    _exit(EXEC_FAILED_STATUS);
  }
  // Dispositions first, so that no handler of the parent can run here; then the program
  // gets its signals unblocked and SIGPIPE back to its default.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal : {SIGCHLD, SIGINT, SIGTERM, SIGPIPE}) sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan.program, plan.words, environ);
  *plan.startError = errno;
  _exit(EXEC_FAILED_STATUS);
}

// What the starting thread shares with the threads that hand it work. Made once and never
// destroyed: the thread may still wait on it while the process ends.
struct Starter {
  std::mutex mutex;
  std::condition_variable requested;  // the starting thread waits for work
  std::condition_variable started;    // a caller waits for results
  std::deque<StartRequest> queue;
  std::vector<StartResult> results;
  bool busy = false;  // a request has been taken from the queue and is being started
};

Starter* starter = nullptr;

void StartQueued(Starter* own) {
  std::unique_lock<std::mutex> lock(own->mutex);
  for (;;) {
    own->requested.wait(lock, [own] { return !own->queue.empty(); });
    StartRequest request = std::move(own->queue.front());
    own->queue.pop_front();
    own->busy = true;
    lock.unlock();
    StartResult result = StartNow(request);
    lock.lock();
    own->busy = false;
    own->results.push_back(result);
    // A child that could not be made sends no SIGCHLD: the caller's wait is woken for it.
    if (result.pid == 0) kill(getpid(), SIGCHLD);
    own->started.notify_all();
  }
}

void ForgetStarterInForkedChild() { starter = nullptr; }

Starter& TheStarter() {
  if (starter != nullptr) return *starter;
  starter = new Starter;
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetStarterInForkedChild) == 0;
  (void)registered;
  // Made with every signal blocked, so that no handler ever runs on it, nor in a child of
  // it before exec.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread(StartQueued, starter).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return *starter;
}

}  // namespace

StartResult StartNow(const StartRequest& request) {
  std::vector<char*> words;
  words.push_back(const_cast<char*>(request.program.c_str()));
  for (const std::string& argument : request.arguments) {
    words.push_back(const_cast<char*>(argument.c_str()));
  }
  words.push_back(nullptr);
  volatile int startError = 0;
  ChildPlan plan;
  plan.program = request.program.c_str();
  plan.words = words.data();
  plan.directory = request.directory.c_str();
  plan.input = request.input;
  plan.output = request.output;
  plan.error = request.error;
  plan.parent = getpid();
  plan.startError = &startError;
  StartResult result;
  result.serial = request.serial;
  // vfork, so that starting costs no copy of this process's memory.
  pid_t pid = vfork();
  if (pid == 0) BecomeChild(plan);
  int error = pid < 0 ? errno : startError;
  close(request.input);
  close(request.error);
  if (pid > 0 && error != 0) {
    // It has ended already; reaped here, it is never reported as a child.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  result.error = error;
  result.pid = error == 0 ? pid : 0;
  return result;
}

void StartLater(StartRequest request) {
  Starter& own = TheStarter();
  {
    std::lock_guard<std::mutex> lock(own.mutex);
    own.queue.push_back(std::move(request));
  }
  own.requested.notify_one();
}

std::vector<StartResult> TakeStarted(bool wait) {
  std::vector<StartResult> taken;
  if (starter == nullptr) return taken;
  Starter& own = *starter;
  std::unique_lock<std::mutex> lock(own.mutex);
  if (wait) {
    own.started.wait(lock,
                     [&own] { return !own.results.empty() || (own.queue.empty() && !own.busy); });
  }
  taken.swap(own.results);
  return taken;
}

void StopStarting() {
  if (starter == nullptr) return;
  Starter& own = *starter;
  std::unique_lock<std::mutex> lock(own.mutex);
  for (const StartRequest& dropped : own.queue) {
    close(dropped.input);
    close(dropped.error);
  }
  own.queue.clear();
  own.started.wait(lock, [&own] { return !own.busy; });
}

}  // namespace toolos::posix
