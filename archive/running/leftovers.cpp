// Leftover temporary files and scratch directories: their names, and finding them again.
#include "archive/running/leftovers.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "toolos/file_names.h"
#include "toolos/os.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

// Builds names that carry a machine mark and a process number, and later reads such names back to
// decide what may be deleted. RemoveLeftovers sends each directory through RemoveFrom, which
// filters by suffix, by LeftByEndedProcess and by file type, and gathers lines and a count in one
// Leftovers. OwnStem and LeftByEndedProcess must agree on the layout prefix, mark, "-", process
// number, "-": if only one of them changes, leftovers are no longer recognised.
constexpr const char* TEMPORARY_PREFIX = ".ta-";
constexpr const char* TEMPORARY_SUFFIX = ".tmp";
constexpr const char* SCRATCH_PREFIX = "traverse-archive-";

// A short mark of this machine, since an archive on a shared disk is written from many.
const std::string& MachineMark() {
  // Computed on the first call and then kept, so the mark stays the same for the whole process.
  static const std::string mark = [] {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : toolos::HostName()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Eight hexadecimal digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return std::string(text);
  }();
  return mark;
}

std::string OwnStem(const char* prefix) {
  return prefix + MachineMark() + "-" + std::to_string(toolos::ProcessNumber()) + "-";
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test must come first: for a shorter text the unsigned subtraction would wrap, and
  // compare would throw for a position past the end.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether name was made by a process of this machine that has ended.
bool LeftByEndedProcess(const std::string& name, const char* prefix) {
  std::string start = prefix + MachineMark() + "-";
  if (!StartsWith(name, start)) return false;
  unsigned long number = 0;
  std::size_t at = start.size();
  // Reads at most ten digits. With an eleventh, the loop stops on a digit and the test for "-"
  // below rejects the name.
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && at < start.size() + 10; ++at) {
    number = number * 10 + static_cast<unsigned long>(name[at] - '0');
  }
  // Refuses a name with no digits, one that ends after them, and one where something other than
  // "-" follows.
  if (at == start.size() || at >= name.size() || name[at] != '-') return false;
  return toolos::ProcessIsGone(number);
}

void RemoveFrom(const fs::path& directory, bool wantDirectories, const char* prefix,
                const char* suffix, Leftovers& found) {
  std::vector<toolos::ListedName> names;
  if (toolos::ListDirectory(toolos::NameOf(directory), names)) return;
  for (const toolos::ListedName& listed : names) {
    const std::string& name = listed.name;
    if (!EndsWith(name, suffix) || !LeftByEndedProcess(name, prefix)) continue;
    const fs::path path = directory / toolos::PathOf(name);
    std::error_code typeError;
    // The status is that of the entry itself, so a symbolic link counts as neither directory nor
    // regular file and is left alone, as is an entry whose status cannot be read.
    fs::file_status status = fs::symlink_status(path, typeError);
    bool isDirectory = fs::is_directory(status);
    if (isDirectory != wantDirectories || (!isDirectory && !fs::is_regular_file(status))) continue;
    std::error_code removeError;
    if (isDirectory) {
      fs::remove_all(path, removeError);
    } else {
      fs::remove(path, removeError);
    }
    // Only successes are counted, but a failed removal gets its line too.
    if (!removeError) ++found.removed;
    found.lines.push_back(
        toolos::NameOf(path) + ": left by an ended run of this tool, " +
        (removeError ? "cannot be removed: " + removeError.message() : std::string("removed")));
  }
}

}  // namespace

// For process 4711 and index 3, attempt 0 ends in "-4711-3.tmp" and attempt 2 in "-4711-3-2.tmp".
std::string TemporaryFileName(std::size_t index, unsigned attempt) {
  return OwnStem(TEMPORARY_PREFIX) + std::to_string(index) +
         (attempt == 0 ? "" : "-" + std::to_string(attempt)) + TEMPORARY_SUFFIX;
}

std::string ScratchDirectoryPrefix() { return OwnStem(SCRATCH_PREFIX); }

Leftovers RemoveLeftovers(const std::vector<std::string>& directories, bool scratch) {
  Leftovers removed;
  std::set<std::string> seen;
  for (const std::string& directory : directories) {
    // A directory given twice in the same spelling is searched once.
    if (seen.insert(directory).second) {
      RemoveFrom(toolos::PathOf(directory), false, TEMPORARY_PREFIX, TEMPORARY_SUFFIX, removed);
    }
  }
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  if (scratch && !error) RemoveFrom(temporary, true, SCRATCH_PREFIX, "", removed);
  return removed;
}

std::string LeftoverSummary(std::size_t removed) {
  if (removed == 0) return {};
  return "; " + std::to_string(removed) + (removed == 1 ? " leftover" : " leftovers") + " removed";
}

}  // namespace archive
