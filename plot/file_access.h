// Reading the averages file and writing the picture, with reasons for every failure.
#pragma once

#include <cstddef>
#include <string>

namespace plot {

// An averages file of the largest possible run is well under 100 kB; anything far larger
// (or endless, like a device) is not one and is not read to the end.
constexpr std::size_t MAX_INPUT_BYTES = 1 << 20;

struct FileOutcome {
  bool ok = false;
  std::string reason;  // why not, when !ok: "No such file or directory", ...
};

FileOutcome ReadInputFile(const std::string& path, std::string& content);

// Writes all of text to the named file through a temporary file (see atomic_file.h),
// replacing an existing file only when asked to, or to standard output when the path is
// empty.
FileOutcome WriteOutput(const std::string& path, const std::string& text, bool replaceExisting);

}  // namespace plot
