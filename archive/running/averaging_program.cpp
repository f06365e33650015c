// Finding and running the averaging program.
#include "archive/running/averaging_program.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "toolos/file_names.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Finds the averaging program, builds its command for one run and puts the way it ended into
// words. The path from FindAveragingProgram goes into AveragingCommand, which makes the run's
// directory the child's working directory. Once the child has ended, ErrorLines tidies its error
// output for the report and HowItEnded describes its end.
constexpr const char* PROGRAM_FILE = "traverse-average.exe";
constexpr char PATH_SEPARATOR = ';';
#else
constexpr const char* PROGRAM_FILE = "traverse-average";
constexpr char PATH_SEPARATOR = ':';
#endif

bool IsProgramFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string LookUpOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    std::size_t separator = rest.find(PATH_SEPARATOR);
    std::string_view directory = rest.substr(0, separator);
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    // An empty PATH entry, which POSIX shells take for the current directory, is skipped here.
    if (directory.empty()) continue;
    fs::path candidate = toolos::PathOf(directory) / toolos::PathOf(name);
    if (IsProgramFile(candidate)) return toolos::NameOf(fs::absolute(candidate));
  }
  return {};
}

}  // namespace

std::string FindAveragingProgram(const std::string& given, std::string& reason) {
  std::error_code error;
  if (given.empty()) {
    fs::path beside = toolos::PathOf(toolos::OwnExecutablePath()).parent_path() / PROGRAM_FILE;
    if (IsProgramFile(beside)) return toolos::NameOf(beside);
    reason = "no " + std::string(PROGRAM_FILE) + " beside this program (give one with --program)";
    return {};
  }
  fs::path path = toolos::PathOf(given);
  // The program runs in each run's directory, so a relative name must be made absolute.
  if (!path.has_parent_path() && !IsProgramFile(path)) {
    // Reached only by a bare name that is no file in the current directory, so such a file wins
    // over PATH.
    std::string found = LookUpOnPath(given);
    if (!found.empty()) return found;
  }
  if (!IsProgramFile(path)) {
    reason = given + ": no such program";
    return {};
  }
  return toolos::NameOf(fs::absolute(path, error));
}

toolos::ChildCommand AveragingCommand(const std::string& program, const Run& run,
                                      const std::string& averagesWord) {
  toolos::ChildCommand command;
  command.program = program;
  // The averages word goes in exactly as the caller gave it, without passing through ProgramWord.
  command.arguments = {ProgramWord(run.description), ProgramWord(run.samples), averagesWord};
  command.directory = run.directory;
  command.input = "\n\n\n";
  return command;
}

std::vector<std::string> ErrorLines(const std::string& errorOutput, const std::string& givenName,
                                    const std::string& shownName) {
  std::vector<std::string> lines;
  std::string_view rest = errorOutput;
  while (!rest.empty()) {
    std::size_t lf = rest.find('\n');
    std::string line(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Tested after the trimming, so that a line of nothing but blanks and a carriage return is
    // dropped too.
    if (line.empty()) continue;
    // The search resumes behind the inserted name, so a shown name that contains the given one is
    // not replaced again: with "a" shown as "ba", "a:" becomes "ba:" and the loop ends.
    for (std::size_t at = line.find(givenName); !givenName.empty() && at != std::string::npos;
         at = line.find(givenName, at + shownName.size())) {
      line.replace(at, givenName.size(), shownName);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string HowItEnded(const toolos::ChildEnd& end) {
  if (!end.started) return "not started: " + end.errorOutput;
  // Comes before the exit status, so a child that ran out of time is reported as such however it
  // then ended.
  if (end.timedOut) return "timed out";
  if (end.exited) return "status " + std::to_string(end.status);
#ifdef _WIN32
  return "terminated";
#else
  return "killed by signal " + std::to_string(end.status);
#endif
}

}  // namespace archive
