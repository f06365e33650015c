// Temporary file, flush, then link (no replacing) or rename (replacing) into place.
#include "plot/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "toolos/file_names.h"

namespace plot {
namespace {

// Stores a text under a path by touching the target name only in the last step, after the text has
// been written to a temporary file, flushed and closed. WriteFileAtomically checks the path and
// seeds a random generator; WriteAndPlace, with one body for Windows and one for POSIX, uses it to
// find an unused temporary name and then does the work. Failures come back as words in the
// FileOutcome, and the error code is saved before cleanup calls can overwrite it.
constexpr int NAME_ATTEMPTS = 100;

FileOutcome Failed(const std::string& reason) { return FileOutcome{false, reason}; }

// The temporary file stands in the target's directory, so that the final step is a
// rename within one file system; the leading dot keeps it out of ordinary listings.
std::string TemporaryName(const std::string& path, std::mt19937_64& random) {
  std::filesystem::path target = toolos::PathOf(path);
  // The remainder lies between 0 and 999999999; for a target fig.svg, a draw reducing to 42 gives
  // .fig.svg.42.tmp.
  std::string name = "." + toolos::NameOf(target.filename()) + "." +
                     std::to_string(random() % 1000000000U) + ".tmp";
  return toolos::NameOf(target.parent_path() / toolos::PathOf(name));
}

#ifdef _WIN32

std::string SystemReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return TARGET_EXISTS_REASON;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
      return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::strerror(ENOSPC);
    default:
      return "system error " + std::to_string(error);
  }
}

FileOutcome WriteAndPlace(const std::string& path, std::string_view text, bool replaceExisting,
                          std::mt19937_64& random) {
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Only a name collision leads to another attempt. Other errors, such as a missing directory,
  // would recur under a new name and end the call at once.
  for (int attempt = 0; attempt < NAME_ATTEMPTS && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryName(path, random);
    // CREATE_NEW refuses an existing file, so a file that belongs to someone else is never
    // overwritten; share mode 0 keeps others from opening this one while it is being written.
    file = CreateFileW(toolos::PathOf(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return Failed(SystemReason(GetLastError()));
    }
  }
  if (file == INVALID_HANDLE_VALUE) return Failed("no free temporary name");
  bool written = true;
  DWORD error = 0;
  std::size_t at = 0;
  while (written && at < text.size()) {
    // Pieces of at most 1 MiB keep the length within a DWORD; 2.5 MiB goes out as 1, 1 and 0.5.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1U << 20));
    DWORD done = 0;
    written = WriteFile(file, text.data() + at, chunk, &done, nullptr) != 0;
    at += done;
  }
  written = written && FlushFileBuffers(file) != 0;
  // Must come before CloseHandle, which may change the last error.
  if (!written) error = GetLastError();
  // The file has to be closed before the move, because it was opened without sharing. A close
  // error counts only if nothing failed earlier, so the first cause is the one reported.
  if (!CloseHandle(file) && written) {
    written = false;
    error = GetLastError();
  }
  // Without the replace flag the move itself fails on an existing target, which also covers a name
  // that appeared after the check in WriteFileAtomically.
  DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  if (written &&
      MoveFileExW(toolos::PathOf(temporary).c_str(), toolos::PathOf(path).c_str(), flags) == 0) {
    written = false;
    error = GetLastError();
  }
  // Reached by a failed write, flush, close or move alike; the temporary file still exists in each
  // case and is removed.
  if (!written) {
    DeleteFileW(toolos::PathOf(temporary).c_str());
    return Failed(SystemReason(error));
  }
  return FileOutcome{true, ""};
}

#else

std::string Reason(int error) {
  return error == EEXIST ? std::string(TARGET_EXISTS_REASON) : std::string(std::strerror(error));
}

// write() may accept only part of the data, so the loop resumes after the bytes taken, and a call
// interrupted by a signal is repeated. On false, errno holds the cause, except that a write of
// zero bytes sets none.
bool WriteAll(int descriptor, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    ssize_t done = write(descriptor, text.data() + at, text.size() - at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += static_cast<std::size_t>(done);
  }
  return true;
}

// The permissions that an ordinary new file would get under the process's umask.
mode_t NewFileMode() {
  // umask() reveals the old mask only by setting a new one, hence the second call to put it back.
  // A mask of 022 gives mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

FileOutcome WriteAndPlace(const std::string& path, std::string_view text, bool replaceExisting,
                          std::mt19937_64& random) {
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && descriptor < 0; ++attempt) {
    temporary = TemporaryName(path, random);
    // O_EXCL makes creation fail with EEXIST if the name is present, even as a symbolic link, and
    // the loop then draws another name.
    descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      NewFileMode());
    if (descriptor < 0 && errno != EEXIST) return Failed(Reason(errno));
  }
  if (descriptor < 0) return Failed("no free temporary name");
  bool done = WriteAll(descriptor, text) && fsync(descriptor) == 0;
  // Saved here because close() may overwrite errno.
  int error = done ? 0 : errno;
  if (close(descriptor) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done) {
    // link() never replaces a name, whatever stands there; rename() replaces the name
    // itself, so a symbolic link there is replaced and not followed.
    done = replaceExisting ? rename(temporary.c_str(), path.c_str()) == 0
                           : link(temporary.c_str(), path.c_str()) == 0;
    if (!done) error = errno;
#ifdef RENAME_NOREPLACE
    // Some file systems have no hard links; the kernel can still refuse to replace.
    if (!done && !replaceExisting && (error == EPERM || error == EOPNOTSUPP)) {
      // The outcome of this second try replaces the error from link(). On success the temporary
      // name has itself become the target, so the return skips the unlink below.
      done = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
      error = done ? 0 : errno;
      if (done) return FileOutcome{true, ""};
    }
#endif
  }
  // After a successful link() the file has two names and the temporary one must go; after a
  // successful rename() it is already gone. On failure it is removed in both modes.
  if (!done || !replaceExisting) unlink(temporary.c_str());
  // EIO stands in when a step failed without setting errno, as a zero-byte write can.
  if (!done) return Failed(Reason(error != 0 ? error : EIO));
  return FileOutcome{true, ""};
}

#endif

}  // namespace

FileOutcome WriteFileAtomically(const std::string& path, std::string_view text,
                                bool replaceExisting) {
  if (path.empty()) return Failed(std::strerror(ENOENT));
  // An early answer that spares writing the text; the placing step still refuses an existing
  // target by itself.
  if (!replaceExisting && NameIsTaken(path)) return Failed(TARGET_EXISTS_REASON);
  std::random_device seed;
  // The generator is passed on by reference, so each retry continues the sequence and draws a new
  // number.
  std::mt19937_64 random(seed());
  return WriteAndPlace(path, text, replaceExisting, random);
}

bool NameIsTaken(const std::string& path) {
  std::error_code code;
  // symlink_status does not follow links, so a dangling symbolic link also counts as taken. The
  // error code overload reports a failed lookup without throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(toolos::PathOf(path), code));
}

}  // namespace plot
