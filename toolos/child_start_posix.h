// Starting children on POSIX with vfork and exec, on the caller's thread or on a thread kept
// for it. vfork holds the thread that calls it until the kernel has loaded the program; on
// the starting thread that wait overlaps the caller's own work on the children that ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace toolos::posix {

struct StartRequest {
  std::uint64_t serial = 0;  // the caller's name for this start, handed back with its result
  std::string program;
  std::vector<std::string> arguments;  // the words after the program's own name
  std::string directory;
  // The child's standard input, output and error. Input and error are closed once the
  // child has started (or failed to); output stays open.
  int input = -1, output = -1, error = -1;
};

struct StartResult {
  std::uint64_t serial = 0;
  pid_t pid = 0;  // 0: it did not start, and error says why (a child that got as far as
                  // existing has been reaped already)
  int error = 0;
};

// Starts the child on this thread.
StartResult StartNow(const StartRequest& request);

// Hands the request to the starting thread, which is made on first use and lives as long as
// the process (a child given the parent-death signal dies with the thread that started it).
void StartLater(StartRequest request);

// The results handed back since the last call. With wait, and while a start is queued or
// under way, waits for at least one.
std::vector<StartResult> TakeStarted(bool wait);

// Drops the requests not begun yet (closing their handles) and waits for the one under way;
// what had started by then is handed back by the next TakeStarted.
void StopStarting();

}  // namespace toolos::posix
