// How the program is run on many runs: how many at a time, and how long each may take.
#pragma once

#include <chrono>

namespace archive {

struct RunLimits {
  unsigned parallel = 0;              // 0: the number of cores
  std::chrono::seconds timeLimit{0};  // 0: no limit
};

}  // namespace archive
