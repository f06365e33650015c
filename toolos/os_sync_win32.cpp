// Flushing to the disk on Windows: FlushFileBuffers on the file. A directory's names are
// kept by the file system's journal, and its handle cannot be flushed.
#include <windows.h>

#include <filesystem>

#include "toolos/file_names.h"
#include "toolos/os.h"
#include "toolos/system_message_win32.h"

namespace toolos {

bool SyncFile(const std::string& path, std::string& reason) {
  HANDLE file = CreateFileW(toolos::PathOf(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    reason = "cannot open (" + SystemMessage(GetLastError()) + ")";
    return false;
  }
  bool synced = FlushFileBuffers(file) != 0;
  if (!synced) reason = "cannot flush (" + SystemMessage(GetLastError()) + ")";
  CloseHandle(file);
  return synced;
}

bool SyncDirectory(const std::string&, std::string&) { return true; }

}  // namespace toolos
