// The files of a discovered run as the run check opens them.
#pragma once

#include "archive/run_check.h"
#include "archive/run_discovery.h"

namespace archive {

// The run's files by path; a file that the run does not have is named by an empty path.
RunFiles InspectedFiles(const Run& run);

}  // namespace archive
