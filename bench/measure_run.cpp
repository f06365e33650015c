// measure-run: runs one command once, with standard input from a file and standard output
// discarded, and prints its wall time in nanoseconds, its peak resident memory in KiB and its
// exit status, for scripts/bench.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: measure-run [-i INPUT] [-e ERRORS] -- PROGRAM [ARGUMENT...]\n"
               "Prints: WALL-NANOSECONDS PEAK-RESIDENT-KIB EXIT-STATUS\n"
               "  -i INPUT   standard input (default /dev/null)\n"
               "  -e ERRORS  standard error goes to this file (default: inherited)\n");
  return 2;
}

long long Nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  // Plain C strings and no C++ library: the fork that starts the command copies this
  // process, whose own resident memory then counts towards the command's peak.
  const char* input = "/dev/null";
  const char* errors = nullptr;
  int index = 1;
  for (; index < argc; ++index) {
    if (std::strcmp(argv[index], "--") == 0) {
      ++index;
      break;
    }
    if (index + 1 >= argc) return Usage();
    if (std::strcmp(argv[index], "-i") == 0) {
      input = argv[++index];
    } else if (std::strcmp(argv[index], "-e") == 0) {
      errors = argv[++index];
    } else {
      return Usage();
    }
  }
  if (index >= argc) return Usage();

  const long long start = Nanoseconds();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("measure-run: fork");
    return 1;
  }
  if (child == 0) {
    const int in = open(input, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    if (errors != nullptr) {
      const int err = open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0) _exit(126);
    }
    execvp(argv[index], argv + index);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("measure-run: wait4");
    return 1;
  }
  const long long elapsed = Nanoseconds() - start;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Linux reports ru_maxrss in KiB.
  std::printf("%lld %ld %d\n", elapsed, usage.ru_maxrss, exitStatus);
  return 0;
}
