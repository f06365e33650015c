// launch-runs: the program alone on many runs, started the leanest way (posix_spawn, no
// shell), at most N at a time, for scripts/bench-archive to set traverse-archive against.
// Prints the wall time of the whole in nanoseconds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Builds every child's argument list before the clock starts, then keeps up to N children running
// until the lists are used up. One set of file actions, prepared once, gives each child its
// standard streams and its directory. The main loop alternates between filling free places and
// waiting for one child to end: `next` counts the runs started, `running` those not yet reaped.
// The time is printed only if no reaped run failed.
extern char** environ;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: launch-runs [-j N] [-o DIR] -i ANSWERS -- PROGRAM RUN-DIR NAME...\n"
               "Runs PROGRAM NAME.DT1 NAME.DT2 OUTPUT in RUN-DIR for every NAME, at most N at a\n"
               "time (default 1), with standard input from ANSWERS; OUTPUT is NAME.TAV, or with\n"
               "-o DIR/K.tav for the K-th name. Prints: WALL-NANOSECONDS\n");
  return 2;
}

long long Nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The seconds are widened before the multiplication so that the product is formed in 64 bits.
  // The clock's zero point is arbitrary, so only differences between two calls mean anything.
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a child ended
// by a signal counts as failed.
bool Succeeded(int waitStatus) { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0; }

}  // namespace

int main(int argc, char** argv) {
  long parallel = 1;
  const char* answers = nullptr;
  const char* outputs = nullptr;
  int index = 1;
  for (; index < argc; ++index) {
    if (std::strcmp(argv[index], "--") == 0) {
      ++index;
      break;
    }
    // Every option takes a value, so one standing last is refused here, which keeps the `++index`
    // reads below inside argv.
    if (index + 1 >= argc) return Usage();
    if (std::strcmp(argv[index], "-j") == 0) {
      parallel = std::strtol(argv[++index], nullptr, 10);
    } else if (std::strcmp(argv[index], "-i") == 0) {
      answers = argv[++index];
    } else if (std::strcmp(argv[index], "-o") == 0) {
      outputs = argv[++index];
    } else {
      return Usage();
    }
  }
  if (answers == nullptr || parallel < 1 || argc - index < 3) return Usage();
  const char* program = argv[index];
  const char* directory = argv[index + 1];
  std::vector<std::vector<std::string>> words;
  for (int name = index + 2; name < argc; ++name) {
    // K counts from 0: the first name stands at index + 2, so with -o its output is DIR/0.tav.
    std::string output =
        outputs != nullptr ? std::string(outputs) + "/" + std::to_string(name - index - 2) + ".tav"
                           : std::string(argv[name]) + ".TAV";
    words.push_back(
        {program, std::string(argv[name]) + ".DT1", std::string(argv[name]) + ".DT2", output});
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Each child carries out these actions itself, in the order added, so each opens ANSWERS afresh
  // and reads it from the start. The open comes before the change of directory, so a relative
  // ANSWERS is found from the launcher's directory.
  posix_spawn_file_actions_addopen(&actions, 0, answers, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory);

  const long long start = Nanoseconds();
  std::size_t next = 0;
  long running = 0;
  bool failed = false;
  while (next < words.size() || running > 0) {
    // With N = 2 and three names, two children start, and the third starts as soon as either ends.
    while (next < words.size() && running < parallel) {
      std::vector<char*> argvOfChild;
      for (std::string& word : words[next]) argvOfChild.push_back(word.data());
      argvOfChild.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, program, &actions, nullptr, argvOfChild.data(), environ) != 0) {
        std::perror("launch-runs: posix_spawn");
        return 1;
      }
      ++next;
      ++running;
    }
    int waitStatus = 0;
    if (wait(&waitStatus) < 0) break;
    --running;
    // A failure is only remembered; the remaining names still run.
    failed = failed || !Succeeded(waitStatus);
  }
  const long long end = Nanoseconds();
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    std::fputs("launch-runs: a run of the program failed\n", stderr);
    return 1;
  }
  std::printf("%lld\n", end - start);
  return 0;
}
