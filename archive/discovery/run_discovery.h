// Finding the runs of an archive: NAME.DT1 with NAME.DT2 (and a stored NAME.TAV) paired
// regardless of letter case, and the names the program could not be given.
#pragma once

#include <string>
#include <vector>

namespace archive {

struct Run {
  std::string label;        // the path without the extension, as reports name the run
  std::string directory;    // where the run's files are; the program runs there
  std::string description;  // the run description's name in that directory: "RUN1.DT1"
  std::string samples;      // the sample file's name; empty when there is none
  std::string averages;     // the stored averages file, or the name a new one gets
  bool averagesStored = false;
  std::string problem;  // why the program cannot be run on it; empty when it can
};

struct RunList {
  std::vector<Run> runs;            // sorted by label
  std::vector<std::string> errors;  // paths that are neither directories nor run files
};

// The runs of each path: a directory (its subdirectories too when recursive) or a .DT1 file.
RunList FindRuns(const std::vector<std::string>& paths, bool recursive);

// The directories that hold the runs, each once, in run order.
std::vector<std::string> RunDirectories(const std::vector<Run>& runs);

// The words that name a file of the run to the program in its directory: "./" is put in
// front where the name would otherwise be taken for something else.
std::string ProgramWord(const std::string& name);

// The path of a file of the run, for the tool itself to open.
std::string RunFilePath(const Run& run, const std::string& name);

}  // namespace archive
