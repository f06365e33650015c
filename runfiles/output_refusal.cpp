// The names an output may not take.
#include "runfiles/output_refusal.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "toolos/file_names.h"

namespace runfiles {
namespace {

namespace fs = std::filesystem;

// Decides whether an output name would endanger a file that is being read, and gives the reason as
// text. The extension test comes first and needs no file to exist. After it the output is compared
// with each input, by file identity where the output exists and by name and directory in any case.
// Names are compared in capitals without trailing dots and spaces, so these extensions must be
// written in capitals too.
constexpr std::array<const char*, 3> RUN_FILE_EXTENSIONS = {".DT1", ".DT2", ".TAV"};

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through unharmed and no
// locale plays a part.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The name as a system that drops trailing dots and spaces would open it: "R.TAV. " is R.TAV.
std::string OpenedName(const fs::path& path) {
  std::string name = toolos::NameOf(path.filename());
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return Upper(name);
}

bool EndsInRunFileExtension(const std::string& name) {
  return std::any_of(
      RUN_FILE_EXTENSIONS.begin(), RUN_FILE_EXTENSIONS.end(), [&](const std::string& extension) {
        // The length test guards the subtraction below, which would wrap around for a name shorter
        // than the extension.
        return name.size() >= extension.size() &&
               name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
      });
}

fs::path DirectoryOf(const fs::path& path) {
  // A bare file name has an empty parent path, which names no directory that could be looked up.
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

bool SameFile(const fs::path& first, const fs::path& second) {
  std::error_code error;
  // An error, such as a missing file, counts as not the same, so callers need another test for
  // files that do not exist.
  return fs::equivalent(first, second, error) && !error;
}

// The same name in the same directory, where letter case may not tell names apart.
bool SameNameIgnoringCase(const fs::path& output, const fs::path& input) {
  if (OpenedName(output) != OpenedName(input)) return false;
  fs::path outputDirectory = DirectoryOf(output);
  fs::path inputDirectory = DirectoryOf(input);
  // The spelled-out comparison serves directories that cannot be looked up; a/../b and B in the
  // same place then count as equal.
  return SameFile(outputDirectory, inputDirectory) ||
         Upper(toolos::NameOf(fs::absolute(outputDirectory).lexically_normal())) ==
             Upper(toolos::NameOf(fs::absolute(inputDirectory).lexically_normal()));
}

}  // namespace

std::optional<std::string> OutputRefusal(const std::string& output,
                                         const std::vector<std::string>& inputs) {
  fs::path outputPath = toolos::PathOf(output);
  if (EndsInRunFileExtension(OpenedName(outputPath))) {
    return "a name ending in .DT1, .DT2 or .TAV is kept for the files of runs";
  }
  std::error_code error;
  // Looks at a link itself rather than its target, so a link counts as existing even when its
  // target does not.
  bool outputExists = fs::exists(fs::symlink_status(outputPath, error));
  for (const std::string& input : inputs) {
    fs::path inputPath = toolos::PathOf(input);
    if ((outputExists && SameFile(outputPath, inputPath)) ||
        SameNameIgnoringCase(outputPath, inputPath)) {
      return "it is " + input + ", which this command reads";
    }
  }
  return std::nullopt;
}

}  // namespace runfiles
