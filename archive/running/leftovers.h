// What a killed run of the tool leaves behind, named so that a later run knows it again:
// the temporary averages files of average beside the runs, and verify's scratch directories
// in the system's temporary directory. Each name holds the machine and the process that
// made it, so that only what an ended process of this machine left is ever removed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace archive {

// The temporary file name for run index of this process; attempt counts names taken.
// It ends in ".tmp", which no file of a run can.
std::string TemporaryFileName(std::size_t index, unsigned attempt);

// The beginning of the name of this process's scratch directories.
std::string ScratchDirectoryPrefix();

struct Leftovers {
  std::vector<std::string> lines;  // "PATH: left by an ended run of this tool, removed"
  std::size_t removed = 0;
};

// Removes from each directory the temporary files, and when scratch from the system's
// temporary directory the scratch directories, whose process has ended; a line for each.
Leftovers RemoveLeftovers(const std::vector<std::string>& directories, bool scratch);

// "; 2 leftovers removed" for a summary, or nothing for none.
std::string LeftoverSummary(std::size_t removed);

}  // namespace archive
