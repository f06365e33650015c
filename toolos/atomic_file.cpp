// A temporary file beside the target, written and flushed, then given the target's name by
// the seam's link (never replacing) or rename (replacing).
#include "toolos/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "toolos/file_names.h"
#include "toolos/os.h"

namespace toolos {
namespace {

constexpr int NAME_ATTEMPTS = 100;

FileOutcome Failed(const std::string& reason) { return FileOutcome{false, reason}; }

// The temporary file stands in the target's directory, so that the final step is a
// rename within one file system; the leading dot keeps it out of ordinary listings.
std::string TemporaryName(const std::string& path, std::mt19937_64& random) {
  std::filesystem::path target = PathOf(path);
  std::string name =
      "." + NameOf(target.filename()) + "." + std::to_string(random() % 1000000000U) + ".tmp";
  return NameOf(target.parent_path() / PathOf(name));
}

}  // namespace

FileOutcome WriteFileAtomically(const std::string& path, std::string_view text,
                                bool replaceExisting) {
  if (path.empty()) return Failed(std::strerror(ENOENT));
  if (!replaceExisting && NameIsTaken(path)) return Failed(TARGET_EXISTS_REASON);
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::string temporary;
  std::string reason;
  NewFileOutcome created = NewFileOutcome::EXISTS;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && created == NewFileOutcome::EXISTS; ++attempt) {
    temporary = TemporaryName(path, random);
    created = WriteNewFile(temporary, text, reason);
  }
  if (created == NewFileOutcome::EXISTS) return Failed("no free temporary name");
  if (created == NewFileOutcome::FAILED) {
    RemoveName(temporary);
    return Failed(reason);
  }
  bool placed = true;
  if (replaceExisting) {
    placed = ReplaceName(temporary, path, reason);
  } else {
    switch (LinkWithoutReplacing(temporary, path, reason)) {
      case LinkOutcome::LINKED:
        break;
      case LinkOutcome::EXISTS:
        placed = false;
        reason = TARGET_EXISTS_REASON;
        break;
      case LinkOutcome::FAILED:
        placed = false;
        break;
    }
  }
  // After a link the temporary name remains beside the new one; after a failure it is the
  // only name of the file.
  if (!placed || !replaceExisting) RemoveName(temporary);
  if (!placed) return Failed(reason);
  return FileOutcome{true, ""};
}

FileOutcome WriteOutput(const std::string& path, std::string_view text, bool replaceExisting) {
  if (!path.empty()) return WriteFileAtomically(path, text, replaceExisting);
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (std::fflush(stdout) != 0 || !written) {
    return Failed(errno != 0 ? std::strerror(errno) : "write failed");
  }
  return FileOutcome{true, ""};
}

bool NameIsTaken(const std::string& path) {
  std::error_code code;
  return std::filesystem::exists(std::filesystem::symlink_status(PathOf(path), code));
}

}  // namespace toolos
