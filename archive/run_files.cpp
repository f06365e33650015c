// Whole-file reads for the tool's own checks.
#include "archive/run_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "toolos/file_names.h"

namespace archive {
namespace {

// Far above the largest averages file (999 rows) and any run description.
constexpr std::uintmax_t LARGEST_READ = 16u << 20;

}  // namespace

// Type and size are checked before the file is opened, so a directory, a device or a huge file is
// refused without reading it.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& reason) {
  std::error_code error;
  std::filesystem::path file = toolos::PathOf(path);
  if (!std::filesystem::is_regular_file(file, error)) {
    reason = error ? error.message() : "not a regular file";
    return false;
  }
  // On an error file_size returns the largest value of its type, so a file that vanished after the
  // check above is refused here too.
  if (std::filesystem::file_size(file, error) > LARGEST_READ) {
    reason = "far too large";
    return false;
  }
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    reason = std::strerror(errno);
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  if (stream.bad()) {
    reason = "read error";
    return false;
  }
  return true;
}

// Joining follows std::filesystem: an absolute name replaces the run's directory instead of being
// appended to it.
std::string RunFilePath(const Run& run, const std::string& name) {
  return toolos::NameOf(toolos::PathOf(run.directory) / toolos::PathOf(name));
}

}  // namespace archive
