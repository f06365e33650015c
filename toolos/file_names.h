// File names in the tools: everywhere above this seam a name is UTF-8 bytes. On Windows the
// file system and the command line speak UTF-16, and every name crosses to and from it
// here, never through the ANSI code page (which cannot hold "Δp" under a Western locale,
// and which the C++ library's narrow paths do not even follow).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace toolos {

// The path that names the file called name (UTF-8 bytes).
std::filesystem::path PathOf(std::string_view name);

// The UTF-8 bytes of path; on Windows a lone surrogate becomes U+FFFD.
std::string NameOf(const std::filesystem::path& path);

// The words of this process's command line, its own name first, as UTF-8: on Windows read
// again from the UTF-16 command line, since argv went through the ANSI code page.
std::vector<std::string> CommandLineWords(int argc, char** argv);

}  // namespace toolos
