// The lock of a directory on Windows: a named mutex per directory, which the system
// abandons to the next waiter when the process dies and which puts nothing on the disk.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "toolos/file_names.h"
#include "toolos/os.h"

namespace toolos {
namespace {

std::set<std::string> heldNames;

// The mutex name of a directory: a hash of its full path, in one letter case, since names
// that differ only in case are one directory.
std::string MutexName(const std::string& directory) {
  std::error_code error;
  std::wstring path =
      std::filesystem::absolute(toolos::PathOf(directory), error).lexically_normal().wstring();
  if (error) path = toolos::PathOf(directory).wstring();
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : path) {
    if (c == L'/') c = L'\\';
    hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\traverse-archive-average-%016llx",
                static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

LockOutcome LockDirectory(const std::string& directory, bool wait, unsigned long& holder,
                          std::string& reason) {
  holder = 0;
  std::string name = MutexName(directory);
  if (heldNames.count(name) != 0) return LockOutcome::LOCKED;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    reason = "cannot create the lock (error " + std::to_string(GetLastError()) + ")";
    return LockOutcome::FAILED;
  }
  DWORD result = WaitForSingleObject(mutex, wait ? INFINITE : 0);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
    heldNames.insert(name);  // the handle stays open until the process ends
    return LockOutcome::LOCKED;
  }
  CloseHandle(mutex);
  reason = "held by another process";
  return result == WAIT_TIMEOUT ? LockOutcome::HELD_ELSEWHERE : LockOutcome::FAILED;
}

}  // namespace toolos
