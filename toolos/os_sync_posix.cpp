// Flushing to the disk on POSIX: fsync of the file, and of the directory for its names.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolos/os.h"

namespace toolos {
namespace {

bool SyncPath(const std::string& path, int flags, std::string& reason) {
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  int result;
  while ((result = fsync(descriptor)) != 0 && errno == EINTR) {
  }
  // A file system that cannot flush a directory (EINVAL) has nothing to flush there.
  bool synced = result == 0 || ((flags & O_DIRECTORY) != 0 && errno == EINVAL);
  if (!synced) reason = std::strerror(errno);
  close(descriptor);
  return synced;
}

}  // namespace

bool SyncFile(const std::string& path, std::string& reason) {
  return SyncPath(path, O_NOFOLLOW, reason);
}

bool SyncDirectory(const std::string& directory, std::string& reason) {
  return SyncPath(directory, O_DIRECTORY, reason);
}

}  // namespace toolos
