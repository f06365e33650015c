// The lock of a directory on Windows: a hidden file in it, opened without sharing writes
// and with delete-on-close, so that a second opener is refused, the holder can be named
// from the number it wrote there, and the system deletes the file when the holder's handle
// closes, at its death too. Unlike a named kernel object it works for every session and
// every machine that shares the disk, since the file server enforces sharing.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "toolos/file_names.h"
#include "toolos/os.h"
#include "toolos/system_message_win32.h"

namespace toolos {
namespace {

constexpr const wchar_t* LOCK_FILE = L".traverse-archive-average.lock";
// How long a waiter sleeps between attempts, and how often a file about to be deleted by
// its last holder may refuse an open (as access denied) before that counts as a failure.
constexpr DWORD RETRY_MILLISECONDS = 100;
constexpr int DELETE_PENDING_ATTEMPTS = 20;

// A directory by volume and file index, however it is named.
using DirectoryIdentity = std::tuple<DWORD, DWORD, DWORD>;

// The directories this process holds; their lock files stay open until it ends.
std::set<DirectoryIdentity> heldDirectories;

std::string Reason(DWORD error) { return SystemMessage(error); }

bool IdentityOf(const std::wstring& directory, DirectoryIdentity& identity, std::string& reason) {
  HANDLE handle = CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = Reason(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  bool known = GetFileInformationByHandle(handle, &information) != 0;
  if (!known) reason = Reason(GetLastError());
  CloseHandle(handle);
  if (known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    reason = "not a directory";
    return false;
  }
  identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
              information.nFileIndexLow};
  return known;
}

HANDLE OpenLockFile(const std::wstring& path) {
  return CreateFileW(
      path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The process number the holder wrote into the lock file; 0 when it cannot be read.
unsigned long HolderOf(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char text[32] = {};
  DWORD count = 0;
  bool read = ReadFile(file, text, sizeof text - 1, &count, nullptr) != 0;
  CloseHandle(file);
  return read ? std::strtoul(text, nullptr, 10) : 0;
}

void WriteHolder(HANDLE file) {
  // Only for naming the holder to others: the lock holds without it.
  std::string text = std::to_string(GetCurrentProcessId()) + "\r\n";
  DWORD written = 0;
  if (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0) {
    SetEndOfFile(file);
  }
}

}  // namespace

// The parts of a shard take turns here: the lock file has no shared form.
LockOutcome LockDirectory(const std::string& directory, bool wait, bool /*shared*/,
                          unsigned long& holder, std::string& reason) {
  holder = 0;
  std::filesystem::path path = toolos::PathOf(directory);
  DirectoryIdentity identity;
  if (!IdentityOf(path.native(), identity, reason)) return LockOutcome::FAILED;
  if (heldDirectories.count(identity) != 0) return LockOutcome::LOCKED;
  std::wstring lockFile = (path / LOCK_FILE).native();
  int deletePending = 0;
  for (;;) {
    HANDLE file = OpenLockFile(lockFile);
    if (file != INVALID_HANDLE_VALUE) {
      WriteHolder(file);
      heldDirectories.insert(identity);  // the handle stays open until the process ends
      return LockOutcome::LOCKED;
    }
    DWORD error = GetLastError();
    bool held = error == ERROR_SHARING_VIOLATION;
    // A lock file whose holder has just let go refuses opens until it is gone.
    bool goingAway = error == ERROR_ACCESS_DENIED && ++deletePending < DELETE_PENDING_ATTEMPTS;
    if (!held && !goingAway) {
      reason = Reason(error);
      return LockOutcome::FAILED;
    }
    if (held && !wait) {
      holder = HolderOf(lockFile);
      reason = "held by another process";
      return LockOutcome::HELD_ELSEWHERE;
    }
    if (held) deletePending = 0;
    Sleep(RETRY_MILLISECONDS);
  }
}

}  // namespace toolos
