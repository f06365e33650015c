// The verbs of traverse-archive, one file each. A new verb is a file with its Add function,
// a line in verbs.cpp and a section in the manual page.
#pragma once

#include <vector>

#include "archive/verbs/command_line.h"

namespace archive {

Verb AddAverageVerb(CLI::App& tool);
Verb AddVerifyVerb(CLI::App& tool);
Verb AddCheckVerb(CLI::App& tool);
Verb AddExportVerb(CLI::App& tool);
Verb AddReportVerb(CLI::App& tool);
Verb AddRepairVerb(CLI::App& tool);

// Every verb, in the order the help lists them.
std::vector<Verb> AddVerbs(CLI::App& tool);

}  // namespace archive
