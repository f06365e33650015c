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
  std::uintmax_t size = std::filesystem::file_size(file, error);
  std::string tooLarge = "larger than " + std::to_string(largest) + " bytes, the most it can hold";
  if (!error && size > largest) {
    reason = tooLarge;
    return false;
  }
  errno = 0;
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    return false;
  }
  while (stream && content.size() <= largest) {
    std::size_t at = content.size();
    std::size_t want = std::min(CHUNK, largest + 1 - at);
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
    reason = tooLarge;
    return false;
  }
  return true;
}

}  // namespace runfiles
