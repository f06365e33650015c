// Temporary names and linking results into place.
#include "archive/atomic_result.h"

#include <filesystem>
#include <system_error>

#include "archive/os.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// Lets a result be written under a temporary name and then linked to its final one. TemporaryName
// picks the name, the caller writes the file, and PublishResult links it and reports the outcome.
// The directory must be the same in all these calls, since names are joined to it.
bool Exists(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling symlink also counts as a name in use.
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::string TemporaryName(const std::string& directory, std::size_t index) {
  std::string stem = ".ta" + std::to_string(os::ProcessNumber()) + "-" + std::to_string(index);
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".tmp";
    if (!Exists(fs::path(directory) / name)) return name;
  }
}

Publication PublishResult(const std::string& directory, const std::string& temporary,
                          const std::string& finalName, std::string& reason) {
  fs::path from = fs::path(directory) / temporary;
  if (!Exists(from)) return Publication::NOT_WRITTEN;
  os::LinkOutcome outcome =
      os::LinkWithoutReplacing(from.string(), (fs::path(directory) / finalName).string(), reason);
  // The temporary name goes whatever the outcome, so a retry after FAILED needs the file written
  // again.
  RemoveTemporary(directory, temporary);
  switch (outcome) {
    case os::LinkOutcome::LINKED:
      return Publication::STORED;
    case os::LinkOutcome::EXISTS:
      return Publication::APPEARED_MEANWHILE;
    default:
      return Publication::FAILED;
  }
}

void RemoveTemporary(const std::string& directory, const std::string& temporary) {
  std::error_code error;
  fs::remove(fs::path(directory) / temporary, error);
}

}  // namespace archive
