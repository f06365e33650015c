// Temporary names and linking results into place.
#include "archive/running/atomic_result.h"

#include <filesystem>
#include <system_error>

#include "archive/running/leftovers.h"
#include "toolos/file_names.h"
#include "toolos/os.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// Gives a result its name in two steps: a free temporary name is picked first, and the finished
// file is later linked to its final name. Existence is judged without following symbolic links, so
// a dangling link also counts as a taken name. Picking a name creates nothing, so it stays free
// only until somebody writes it.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::string TemporaryName(const std::string& directory, std::size_t index) {
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = TemporaryFileName(index, attempt);
    if (!Exists(toolos::PathOf(directory) / name)) return name;
  }
}

Publication PublishResult(const std::string& directory, const std::string& temporary,
                          const std::string& finalName, bool sync, std::string& reason) {
  fs::path from = toolos::PathOf(directory) / toolos::PathOf(temporary);
  // Tested first, so that a program that left no file is told apart from a link that failed.
  if (!Exists(from)) return Publication::NOT_WRITTEN;
  // Named only once its data is on the disk: after a power cut the name must not hold less.
  if (sync && !toolos::SyncFile(toolos::NameOf(from), reason)) {
    reason = "not flushed to the disk: " + reason;
    RemoveTemporary(directory, temporary);
    return Publication::FAILED;
  }
  toolos::LinkOutcome outcome = toolos::LinkWithoutReplacing(
      toolos::NameOf(from), toolos::NameOf(toolos::PathOf(directory) / toolos::PathOf(finalName)),
      reason);
  // Removing one hard link leaves the other, so after a successful link the data lives on under
  // the final name.
  RemoveTemporary(directory, temporary);
  switch (outcome) {
    case toolos::LinkOutcome::LINKED:
      return Publication::STORED;
    case toolos::LinkOutcome::EXISTS:
      return Publication::APPEARED_MEANWHILE;
    default:
      return Publication::FAILED;
  }
}

void RemoveTemporary(const std::string& directory, const std::string& temporary) {
  std::error_code error;
  fs::remove(toolos::PathOf(directory) / toolos::PathOf(temporary), error);
}

}  // namespace archive
