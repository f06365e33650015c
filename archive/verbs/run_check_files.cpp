// From a discovered run to the paths that the run check opens.
#include "archive/verbs/run_check_files.h"

#include "runfiles/whole_file.h"

namespace archive {

RunFiles InspectedFiles(const Run& run) {
  RunFiles files;
  files.label = run.label;
  files.description = RunFilePath(run, run.description);
  if (!run.samples.empty()) files.samples = RunFilePath(run, run.samples);
  if (run.averagesStored) files.averages = RunFilePath(run, run.averages);
  // A missing or unreadable file is a finding of its own.
  files.problem = NameProblem(run);
  return files;
}

}  // namespace archive
