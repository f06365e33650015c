// The lock of a directory on POSIX: flock on the directory itself, which the kernel drops
// when the process dies and which puts nothing into the directory.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "toolos/os.h"

namespace toolos {
namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// The directories this process holds; their descriptors stay open until it ends.
std::set<FileIdentity> heldDirectories;

// The process that holds the flock of a file, from the kernel's table of locks (Linux),
// whose lines read "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; blocked waiters
// ("1: -> FLOCK ...") are passed over. 0 when it cannot be told.
unsigned long FlockHolder(const struct stat& status) {
  std::ifstream table("/proc/locks");
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    unsigned long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> file)) continue;
    if (kind == "FLOCK" && file == wanted) return pid;
  }
  return 0;
}

}  // namespace

LockOutcome LockDirectory(const std::string& directory, bool wait, bool shared,
                          unsigned long& holder, std::string& reason) {
  holder = 0;
  int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    reason = std::strerror(errno);
    if (descriptor >= 0) close(descriptor);
    return LockOutcome::FAILED;
  }
  if (heldDirectories.count({status.st_dev, status.st_ino}) != 0) {
    close(descriptor);
    return LockOutcome::LOCKED;
  }
  int result;
  while ((result = flock(descriptor, (shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB))) != 0 &&
         errno == EINTR) {
  }
  if (result != 0) {
    int error = errno;
    if (error == EWOULDBLOCK) holder = FlockHolder(status);
    close(descriptor);
    reason = std::strerror(error);
    return error == EWOULDBLOCK ? LockOutcome::HELD_ELSEWHERE : LockOutcome::FAILED;
  }
  heldDirectories.insert({status.st_dev, status.st_ino});
  return LockOutcome::LOCKED;
}

}  // namespace toolos
