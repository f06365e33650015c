// Holds the installed operations table.
#include "platform/platform.h"

#include <cstdlib>

namespace platform {

namespace {
const Operations* installed = nullptr;
}

void Install(const Operations* operations) { installed = operations; }

const Operations& Current() {
  if (installed == nullptr) installed = &SystemOperations();
  return *installed;
}

void EndProcess(int status) {
  Current().endProcess(status);
  std::abort();  // an ending process never comes back here
}

}  // namespace platform
