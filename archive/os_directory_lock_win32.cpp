// The lock of a directory on Windows: a named mutex per directory, which the system
// abandons to the next waiter when the process dies and which puts nothing on the disk.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <set>

#include "archive/os.h"

namespace archive::os {
namespace {

std::set<std::string> heldNames;

// The mutex name of a directory: a hash of its full path, in one letter case, since names
// that differ only in case are one directory.
std::string MutexName(const std::string& directory) {
  char full[MAX_PATH + 1];
  DWORD length = GetFullPathNameA(directory.c_str(), MAX_PATH + 1, full, nullptr);
  std::string path = length > 0 && length <= MAX_PATH ? std::string(full, length) : directory;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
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

}  // namespace archive::os
