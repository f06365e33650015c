// File input and output for the plotter.
#include "plot/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "plot/atomic_file.h"
#include "toolos/file_names.h"

namespace plot {
namespace {

// Reads a whole input file into memory up to a fixed ceiling, and sends finished text to standard
// output or, for a named path, on to WriteFileAtomically. Both directions report through
// FileOutcome, whose reason is the system's text for errno where that was set and a fixed phrase
// otherwise.
FileOutcome Failed(const std::string& reason) { return FileOutcome{false, reason}; }

std::string ErrnoReason(int error, const char* fallback) {
  return error != 0 ? std::strerror(error) : fallback;
}

}  // namespace

FileOutcome ReadInputFile(const std::string& path, std::string& content) {
  std::error_code code;
  std::filesystem::path file = toolos::PathOf(path);
  if (std::filesystem::is_directory(file, code)) return Failed("is a directory");
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return Failed(ErrnoReason(errno, "cannot be opened"));
  // Asks for one byte more than the limit: 1048576 bytes pass, while 1048577 are refused without
  // reading on. A shorter file sets only the eof and fail bits, hence the test of bad() below.
  content.assign(MAX_INPUT_BYTES + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (in.bad()) return Failed(ErrnoReason(errno, "read failed"));
  content.resize(static_cast<std::size_t>(in.gcount()));
  if (content.size() > MAX_INPUT_BYTES) {
    return Failed("larger than " + std::to_string(MAX_INPUT_BYTES) +
                  " bytes, too large for an averages file");
  }
  return FileOutcome{true, ""};
}

FileOutcome WriteOutput(const std::string& path, const std::string& text, bool replaceExisting) {
  if (path.empty()) {
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
      return Failed(ErrnoReason(errno, "write failed"));
    }
    return FileOutcome{true, ""};
  }
  return WriteFileAtomically(path, text, replaceExisting);
}

}  // namespace plot
