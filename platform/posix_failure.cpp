// The reasons of failed POSIX calls, as the platform's failures.
#include "platform/posix_failure.h"

#include <cerrno>

namespace platform {

Failure FailureFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return Failure::NO_SUCH_FILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    // Opening a directory for writing fails with this; PosixOpenExisting gives the same
    // ACCESS_DENIED when one opens for reading.
    case EISDIR:
    case EAGAIN:
      return Failure::ACCESS_DENIED;
    case EEXIST:
      return Failure::FILE_EXISTS;
    case EMFILE:
    case ENFILE:
      return Failure::NO_FREE_HANDLE;
    case EINVAL:
      return Failure::INVALID_REQUEST;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Failure::NO_SPACE;
    // A write to a descriptor that is open, but only for reading, fails with EBADF.
    case EBADF:
      return Failure::READ_ONLY;
    // EPIPE would end up here, so PosixWrite turns it into READ_ONLY before calling.
    default:
      return Failure::OTHER;
  }
}

}  // namespace platform
