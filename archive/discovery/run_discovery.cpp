// Listing directories for runs and pairing their files regardless of letter case.
#include "archive/discovery/run_discovery.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>

#include "recordio/file_name_rules.h"
#include "toolos/file_names.h"
#include "toolos/os.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t EXTENSION_LENGTH = 3;

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The files of one directory that may belong to runs, by upper-case stem and extension.
struct RunFiles {
  std::vector<std::string> descriptions, samples, averages;
  std::set<std::string> irregular;  // FIFOs, sockets, devices: never given to the program
};

std::string StemOf(const std::string& name) { return name.substr(0, name.size() - 4); }

bool HasRunExtension(const std::string& name) {
  if (name.size() <= EXTENSION_LENGTH + 1 || name[name.size() - 4] != '.') return false;
  std::string extension = Upper(name.substr(name.size() - EXTENSION_LENGTH));
  return extension == "DT1" || extension == "DT2" || extension == "TAV";
}

// The file of a kind that belongs to the run description: the one with the same stem
// spelled the same, else the only one whose stem differs in letter case alone.
std::string Partner(const std::string& description, const std::vector<std::string>& candidates,
                    bool& ambiguous) {
  std::string stem = StemOf(description);
  for (const std::string& name : candidates) {
    if (StemOf(name) == stem) return name;
  }
  if (candidates.size() == 1) return candidates.front();
  // Set, never cleared: the run's other kinds of file are asked after this one.
  if (candidates.size() > 1) ambiguous = true;
  return {};
}

// "TAV" in the letter case of the run description's extension: "DT1" gives "TAV", "dt1"
// "tav", "Dt1" "Tav"; the digit has no case, so the last letter follows the one before.
std::string NewAveragesName(const std::string& description) {
  std::string name = StemOf(description) + ".";
  const std::string_view upper = "TAV";
  for (std::size_t i = 0; i < EXTENSION_LENGTH; ++i) {
    char c = description[description.size() - EXTENSION_LENGTH + (i < 2 ? i : 1)];
    bool lower = c >= 'a' && c <= 'z';
    name += lower ? static_cast<char>(upper[i] - 'A' + 'a') : upper[i];
  }
  return name;
}

std::string Label(const fs::path& directory, const std::string& stem, bool named) {
  if (!named) return stem;
  return toolos::NameOf(directory / toolos::PathOf(stem));
}

std::string ProblemOf(const Run& run, const std::set<std::string>& irregular) {
  std::size_t baseLength = 0;
  if (recordio::FindDeviceName(run.description, baseLength) != nullptr) return NameProblem(run);
  for (const std::string* name : {&run.description, &run.samples, &run.averages}) {
    if (irregular.count(*name) != 0) return *name + " is not a regular file";
  }
  if (run.samples.empty()) return "no sample file " + StemOf(run.description) + ".DT2";
  return NameProblem(run);
}

// named: whether the directory was named on the command line or found below one, so that
// a run in the current directory is reported without a "./".
// below: the directory's path below the one named on the command line.
void AddDirectory(const fs::path& directory, const std::string& below, bool named, bool recursive,
                  std::vector<Run>& runs, RunList& list) {
  std::vector<std::string>& errors = list.errors;
  std::vector<toolos::ListedName> names;
  std::error_code error = toolos::ListDirectory(toolos::NameOf(directory), names);
  if (error) {
    errors.push_back(toolos::NameOf(directory) + ": " + error.message());
    return;
  }
  std::map<std::string, RunFiles> byStem;
  std::vector<fs::path> subdirectories;
  for (const toolos::ListedName& listed : names) {
    const std::string& name = listed.name;
    // A plain file is neither a directory nor a link, and its type is known: only the other
    // names cost a look at the file.
    std::optional<fs::directory_entry> entry;
    std::error_code typeError;
    if (listed.kind != toolos::EntryKind::REGULAR) {
      // assign, not the constructor, which would forget the path when the look fails.
      std::error_code lookError;
      entry.emplace();
      entry->assign(directory / toolos::PathOf(name), lookError);
      bool isDirectory = entry->is_directory(typeError);
      if (typeError == std::errc::too_many_symbolic_link_levels &&
          (recursive || HasRunExtension(name))) {
        list.notices.push_back(toolos::NameOf(entry->path()) +
                               ": a loop of symbolic links, passed over");
        continue;
      }
      if (recursive && isDirectory) {
        // A link could lead back up the tree, or into another archive: its target is taken
        // when it is named itself.
        if (entry->is_symlink(typeError)) {
          list.notices.push_back(toolos::NameOf(entry->path()) +
                                 ": a symbolic link to a directory, passed over (name it to "
                                 "take its runs)");
        } else {
          subdirectories.push_back(entry->path());
        }
        continue;
      }
    }
    if (name.size() <= EXTENSION_LENGTH + 1 || name[name.size() - 4] != '.') continue;
    std::string extension = Upper(name.substr(name.size() - EXTENSION_LENGTH));
    if (extension != "DT1" && extension != "DT2" && extension != "TAV") continue;
    // The type of what a name leads to; a dangling link is left for the program to report.
    fs::file_type type = entry ? entry->status(typeError).type() : fs::file_type::regular;
    if (type == fs::file_type::directory) continue;
    RunFiles& files = byStem[Upper(StemOf(name))];
    if (!typeError && type != fs::file_type::regular) files.irregular.insert(name);
    if (extension == "DT1") files.descriptions.push_back(name);
    if (extension == "DT2") files.samples.push_back(name);
    if (extension == "TAV") files.averages.push_back(name);
  }
  for (auto& [key, files] : byStem) {
    for (const std::string& description : files.descriptions) {
      Run run;
      run.directory = toolos::NameOf(directory);
      run.label = Label(directory, StemOf(description), named);
      run.archivePath = below + description;
      run.description = description;
      bool ambiguous = false;
      run.samples = Partner(description, files.samples, ambiguous);
      run.averages = Partner(description, files.averages, ambiguous);
      run.averagesStored = !run.averages.empty();
      if (!run.averagesStored) run.averages = NewAveragesName(description);
      run.problem = ambiguous ? "more than one file of the run differs only in letter case"
                              : ProblemOf(run, files.irregular);
      runs.push_back(std::move(run));
    }
  }
  std::sort(subdirectories.begin(), subdirectories.end());
  for (const fs::path& subdirectory : subdirectories) {
    AddDirectory(subdirectory, below + subdirectory.filename().string() + "/", true, recursive,
                 runs, list);
  }
}

}  // namespace

std::vector<std::string> RunDirectories(const std::vector<Run>& runs) {
  std::vector<std::string> directories;
  std::set<std::string> seen;
  for (const Run& run : runs) {
    if (seen.insert(run.directory).second) directories.push_back(run.directory);
  }
  return directories;
}

std::string NameProblem(const Run& run) {
  std::size_t baseLength = 0;
  if (recordio::FindDeviceName(run.description, baseLength) != nullptr) {
    return "the program would take " + run.description + " for a device";
  }
  for (const std::string* name : {&run.description, &run.samples}) {
    if (ProgramWord(*name).size() > recordio::LONGEST_ARGUMENT_NAME) {
      return "the name " + *name + " is longer than the program takes (" +
             std::to_string(recordio::LONGEST_ARGUMENT_NAME) + " bytes)";
    }
  }
  return {};
}

std::string ProgramWord(const std::string& name) {
  // The program drops leading blanks, and no word that begins with "-" should ever look
  // like an option.
  bool plain = !name.empty() && name.front() != '-' && name.front() != ' ';
  return plain ? name : "./" + name;
}

bool InShard(const Run& run, const Shard& shard) {
  if (shard.parts <= 1) return true;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : run.archivePath) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash % shard.parts == shard.part - 1;
}

RunList FindRuns(const std::vector<std::string>& paths, bool recursive, const Shard& shard) {
  RunList list;
  for (const std::string& path : paths) {
    std::error_code error;
    fs::path given = toolos::PathOf(path);
    if (fs::is_directory(given, error)) {
      AddDirectory(given, "", path != ".", recursive, list.runs, list);
      continue;
    }
    std::string name = toolos::NameOf(given.filename());
    bool runFile = name.size() > 4 && Upper(name.substr(name.size() - 4)) == ".DT1";
    if (!runFile || !fs::exists(given, error)) {
      std::error_code existsError;
      bool exists = fs::exists(given, existsError);
      list.errors.push_back(path + ": " +
                            (existsError == std::errc::too_many_symbolic_link_levels
                                 ? "a loop of symbolic links"
                             : exists ? "neither a directory nor a .DT1 file"
                                      : "no such file or directory"));
      continue;
    }
    // The run is found with its directory, so that it is paired the same way.
    fs::path directory = given.parent_path();
    std::vector<Run> found;
    RunList beside;
    AddDirectory(directory.empty() ? fs::path(".") : directory, "", !directory.empty(), false,
                 found, beside);
    list.errors.insert(list.errors.end(), beside.errors.begin(), beside.errors.end());
    for (Run& run : found) {
      if (run.description == name) list.runs.push_back(std::move(run));
    }
  }
  std::sort(list.notices.begin(), list.notices.end());
  // A run is its run description file, whatever path or link leads to it: the same file
  // found twice is one run, under the name it was found by first.
  std::set<toolos::FileIdentity> identities;
  std::set<std::string> labels;
  std::vector<Run> runs;
  for (Run& run : list.runs) {
    std::optional<toolos::FileIdentity> identity =
        toolos::IdentityOf(RunFilePath(run, run.description));
    bool seen = identity ? !identities.insert(*identity).second : false;
    if (!labels.insert(run.label).second) seen = true;
    if (!seen) runs.push_back(std::move(run));
  }
  list.runs = std::move(runs);
  std::sort(list.runs.begin(), list.runs.end(),
            [](const Run& a, const Run& b) { return a.label < b.label; });
  std::size_t found = list.runs.size();
  list.runs.erase(std::remove_if(list.runs.begin(), list.runs.end(),
                                 [&](const Run& run) { return !InShard(run, shard); }),
                  list.runs.end());
  list.inOtherShards = found - list.runs.size();
  return list;
}

std::string RunFilePath(const Run& run, const std::string& name) {
  return toolos::NameOf(toolos::PathOf(run.directory) / toolos::PathOf(name));
}

}  // namespace archive
