// Writing a result file so that its name holds either nothing or the whole result.
#pragma once

#include <string>
#include <string_view>

namespace toolos {

// Said when the target exists and may not be replaced.
constexpr const char* TARGET_EXISTS_REASON = "file exists (give --force to replace it)";

struct FileOutcome {
  bool ok = false;
  std::string reason;  // why not, when !ok: "No such file or directory", ...
};

// Writes text to a new temporary file beside path (created exclusively, never through an
// existing name), flushes it to the disk and only then gives it the name path. Without
// replaceExisting an existing path (a symbolic link too, even a dangling one) is left alone
// and the write fails; with it, the name is replaced, a symbolic link included, and
// nothing is written through the link. On any failure the temporary file is removed.
FileOutcome WriteFileAtomically(const std::string& path, std::string_view text,
                                bool replaceExisting);

// WriteFileAtomically, or all of text to standard output when path is empty.
FileOutcome WriteOutput(const std::string& path, std::string_view text, bool replaceExisting);

// Whether anything, a dangling symbolic link included, stands at path.
bool NameIsTaken(const std::string& path);

}  // namespace toolos
