// Whole-file reads with a bound known before the first byte is read.
#include "runfiles/whole_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "toolos/file_names.h"

namespace runfiles {
namespace {

constexpr std::size_t CHUNK = 1 << 16;

}  // namespace

bool ReadWholeFile(const std::string& path, std::size_t largest, std::string& content,
                   std::string& reason) {
  content.clear();
  std::filesystem::path file = toolos::PathOf(path);
  std::error_code error;
  // One look at the file in the common case: its size tells that it is a regular file.
  std::uintmax_t size = std::filesystem::file_size(file, error);
  bool sized = !error;
  if (!sized) {
    std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error) {
      reason = error.message();
      return false;
    }
    if (std::filesystem::is_directory(status)) {
      reason = "is a directory";
      return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
      reason = "not a regular file";
      return false;
    }
  }
  auto tooLarge = [largest] {
    return "larger than " + std::to_string(largest) + " bytes, the most it can hold";
  };
  if (sized && size > largest) {
    reason = tooLarge();
    return false;
  }
  errno = 0;
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    return false;
  }
  // The first read asks for one byte past the size, so that a file of the size it had ends
  // there; the buffer is filled (and zeroed) no larger than that.
  std::size_t first = sized ? static_cast<std::size_t>(size) + 1 : CHUNK;
  while (stream && content.size() <= largest) {
    std::size_t at = content.size();
    std::size_t want = std::min(at == 0 ? first : CHUNK, largest + 1 - at);
    content.resize(at + want);
    stream.read(content.data() + at, static_cast<std::streamsize>(want));
    content.resize(at + static_cast<std::size_t>(stream.gcount()));
  }
  if (stream.bad()) {
    reason = "read failed";
    return false;
  }
  if (content.size() > largest) {
    content.clear();
    reason = tooLarge();
    return false;
  }
  return true;
}

}  // namespace runfiles
