// The reason of a failed POSIX call (an errno value) as one of the platform's failures.
#pragma once

#include "platform/platform.h"

namespace platform {

Failure FailureFromErrno(int error);

}  // namespace platform
