// The files of a discovered run as the run check opens them.
#pragma once

#include "archive/checks/run_check.h"
#include "archive/discovery/run_discovery.h"

namespace archive {

// The run's files by path; a file that the run does not have is named by an empty path.
RunFiles InspectedFiles(const Run& run);

}  // namespace archive
