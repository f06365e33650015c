// Running the averaging program on one run: where the program is, its command, and what
// its error report says.
#pragma once

#include <string>
#include <vector>

#include "archive/discovery/run_discovery.h"
#include "toolos/os.h"

namespace archive {

// The program that --program names (a path, or a name looked up on PATH), or when none is
// given the traverse-average beside this tool. Empty, with the reason, when there is none.
std::string FindAveragingProgram(const std::string& given, std::string& reason);

// The program in the run's directory with the run's two files and the averages file's name
// as its words, and three empty answers that make it take them.
toolos::ChildCommand AveragingCommand(const std::string& program, const Run& run,
                                      const std::string& averagesWord);

// The lines of the program's error report without blank lines and line ends, with the
// temporary name it was given replaced by the name that the report should show.
std::vector<std::string> ErrorLines(const std::string& errorOutput, const std::string& givenName,
                                    const std::string& shownName);

// "status 1", "killed by signal 9", "timed out", or "not started: " and why.
std::string HowItEnded(const toolos::ChildEnd& end);

}  // namespace archive
