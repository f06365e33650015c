// The verdicts of verify for the archive report: each run with a stored averages file
// computed again and compared.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/checks/archive_report.h"
#include "archive/discovery/run_discovery.h"
#include "archive/running/run_limits.h"

namespace archive {

// One verdict per run, in the runs' order; empty for a run without a stored averages file.
// interrupted is 0, or the exit status when the work was interrupted.
std::vector<std::optional<VerifyVerdict>> VerifyForReport(const std::vector<Run>& runs,
                                                          const std::string& program,
                                                          const RunLimits& limits,
                                                          int& interrupted);

}  // namespace archive
