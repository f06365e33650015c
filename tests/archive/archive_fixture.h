// Real directories and real programs for the tests of traverse-archive: runs made by
// make-run, the tool run as a process, and wrapper programs standing in for the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

namespace archive_test {

namespace fs = std::filesystem;

// A fresh directory, removed with the object.
using ScratchDirectory = test_support::TemporaryDirectory;

std::string ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::string& bytes);
// A CR LF text with every CR LF made lineEnd ("\n" or "\r\r\n"), as transfers leave it.
std::string WithLineEnds(const std::string& crLfText, const std::string& lineEnd);
// The names in a directory, sorted.
std::vector<std::string> Names(const fs::path& directory);

// Writes a run description and a sample file with make-run, with its further options.
void MakeRun(const fs::path& directory, const std::string& description, const std::string& samples,
             int points = 4, const std::vector<std::string>& options = {"--expect", "/dev/null"});

// The averages file the program writes for a run, made in a directory of its own.
std::string AveragesOf(const fs::path& description, const fs::path& samples);

struct ToolResult {
  int status = -1;  // the exit status, or 128 + the signal
  std::string output;
  std::string errors;
};

// While it lives, the tools this process starts keep their scratch directories in a
// directory of their own (TMPDIR), which no tool run elsewhere on the machine looks into
// for leftovers. Its name is short, as the program takes only short names.
class PrivateTemporaryDirectory {
 public:
  PrivateTemporaryDirectory();
  ~PrivateTemporaryDirectory();
  PrivateTemporaryDirectory(const PrivateTemporaryDirectory&) = delete;
  PrivateTemporaryDirectory& operator=(const PrivateTemporaryDirectory&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  bool hadValue_ = false;
  std::string oldValue_;
};

// Runs traverse-archive with the words, in directory, until it ends.
ToolResult RunTool(const std::vector<std::string>& words, const fs::path& directory);

// Runs traverse-archive with standard output on the file at output (for example /dev/full),
// or when output is empty on a pipe whose reader has gone; standard error is returned.
ToolResult RunToolWithOutput(const std::vector<std::string>& words, const fs::path& directory,
                             const fs::path& output);

// Starts traverse-archive in the background with its output going to files in outputs.
pid_t StartTool(const std::vector<std::string>& words, const fs::path& directory,
                const fs::path& outputs);
// The tool's exit status. A tool still running after the time limit is killed, and the
// test fails: a test of the tool never waits for ever.
int WaitForTool(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120));

struct TerminalRun {
  int status = -1;
  std::string output;    // standard output, a file
  std::string terminal;  // all that reached the terminal that standard error is
};

// Runs traverse-archive with standard error on a pseudo-terminal of the given width.
TerminalRun RunToolWithTerminalErrors(const std::vector<std::string>& words,
                                      const fs::path& directory, unsigned short columns);

// An executable shell script at path; the real program is in $TRAVERSE_AVERAGE.
fs::path WriteWrapper(const fs::path& path, const std::string& body);

std::string ProgramPath();

// Waits up to limit for condition, looking again every 10 ms; whether it came true.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace archive_test
