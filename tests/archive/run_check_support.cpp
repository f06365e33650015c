// The shared helpers of the run check tests.
#include "run_check_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace check_support {

namespace fs = std::filesystem;

// Inside single quotes the shell takes everything literally except the quote itself, which is
// written by closing, escaping and reopening: it's becomes 'it'\''s'. An empty word stays a word.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandResult RunIn(const Folder& folder, const std::string& program,
                    const std::vector<std::string>& arguments, const std::string& input) {
  folder.Write(".stdin", input);
  // The names in the redirections and arguments are relative to the folder, so cd comes first.
  std::string command = "cd " + ShellQuote(folder.Path().string()) + " && " + ShellQuote(program);
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  command += " <.stdin >.stdout 2>.stderr";
  int raw = std::system(command.c_str());
  CommandResult result;
  // Anything but a normal exit of the shell becomes -1, which no exit status can equal.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = folder.Read(".stdout");
  result.err = folder.Read(".stderr");
  // Removed once read, so that tests see only the program's own files.
  for (const char* name : {".stdin", ".stdout", ".stderr"}) fs::remove(folder.Path() / name);
  return result;
}

// Repeats each block's values until it has 512, low byte first, 2048 bytes a block. A block must
// not be empty, as its size is the divisor.
std::string PointBytes(const std::vector<std::vector<std::int32_t>>& blocks) {
  std::string bytes;
  for (const std::vector<std::int32_t>& block : blocks) {
    for (std::size_t j = 0; j < 512; ++j) {
      auto value = static_cast<std::uint32_t>(block[j % block.size()]);
      for (int shift = 0; shift < 32; shift += 8) {
        bytes += static_cast<char>((value >> shift) & 0xFFU);
      }
    }
  }
  return bytes;
}

std::string ConstantPointBytes(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                               std::int32_t e) {
  // Five blocks make the 10240 bytes of one point.
  return PointBytes({{a}, {b}, {c}, {d}, {e}});
}

std::string DescriptionText(const std::string& title, const std::string& countLine,
                            const std::vector<std::string>& positionLines) {
  std::string text = "run description\r\n" + title + "\r\n" + countLine + "\r\n";
  for (const std::string& line : positionLines) text += line + "\r\n";
  return text;
}

CommandResult Average(const Folder& folder, const std::string& name) {
  return RunIn(folder, TRAVERSE_AVERAGE_PATH, {name + ".DT1", name + ".DT2", name + ".TAV"},
               "\n\n\n");
}

}  // namespace check_support
