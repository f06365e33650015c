// Names between UTF-8 and the file system.
#include "toolos/file_names.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#endif

namespace toolos {

#ifdef _WIN32

// Converts names between UTF-8 bytes and file system paths, with one set of functions for Windows
// and one for other systems. On Windows CommandLineWords passes each UTF-16 word through NameOf;
// elsewhere the bytes go through unchanged.
std::filesystem::path PathOf(std::string_view name) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string NameOf(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  // With no buffer this call only measures. The explicit size keeps a terminator out of the count:
  // "Δp" is 2 wide units and gives 3.
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string name(static_cast<std::size_t>(length), '\0');
  // A failed conversion gives an empty name, just as an empty path does.
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), name.data(),
                          length, nullptr, nullptr) != length) {
    return {};
  }
  return name;
}

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) words.push_back(NameOf(std::filesystem::path(wide[i])));
  // One block holds the array and its strings, so this single call frees both; words has its own
  // copies by now.
  LocalFree(wide);
  return words;
}

#else

std::filesystem::path PathOf(std::string_view name) { return std::filesystem::path(name); }

std::string NameOf(const std::filesystem::path& path) { return path.string(); }

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

#endif

}  // namespace toolos
