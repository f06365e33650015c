// Finding the runs of an archive: NAME.DT1 with NAME.DT2 (and a stored NAME.TAV) paired
// regardless of letter case, and the names the program could not be given.
#pragma once

#include <cstddef>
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
  // The run description's path below the directory named on the command line, with "/"
  // between names ("2019/RUN1.DT1"); the same on every machine that mounts the archive.
  std::string archivePath;
};

// The part-th of parts disjoint parts of the runs (1 <= part <= parts), so that many
// machines can share an archive without talking to each other.
struct Shard {
  unsigned part = 1;
  unsigned parts = 1;
};

// Whether the run belongs to the shard, by a hash of its archive path that never changes.
bool InShard(const Run& run, const Shard& shard);

struct RunList {
  std::vector<Run> runs;             // sorted by label
  std::vector<std::string> errors;   // paths that are neither directories nor run files
  std::vector<std::string> notices;  // what was passed over on the way, and why
  std::size_t inOtherShards = 0;     // runs found but left to the other parts of a shard
  // No run at all, not merely none in this shard, which is no fault of the paths.
  bool NoneFound() const { return runs.empty() && inOtherShards == 0; }
};

// The runs of each path: a directory (its subdirectories too when recursive) or a .DT1 file;
// of those, the ones of the shard.
RunList FindRuns(const std::vector<std::string>& paths, bool recursive, const Shard& shard = {});

// The directories that hold the runs, each once, in run order.
std::vector<std::string> RunDirectories(const std::vector<Run>& runs);

// Why the program cannot be given the run's names (a device name, a name too long), or
// empty; the problem of a run begins with it.
std::string NameProblem(const Run& run);

// The words that name a file of the run to the program in its directory: "./" is put in
// front where the name would otherwise be taken for something else.
std::string ProgramWord(const std::string& name);

// The path of a file of the run, for the tool itself to open.
std::string RunFilePath(const Run& run, const std::string& name);

}  // namespace archive
