// The POSIX implementation of the system operations.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/platform.h"
#include "platform/posix_failure.h"

namespace platform {

namespace {

std::vector<std::string> commandLine;

// The devices behind handles 3 and 4 are files opened on first use, never inherited
// descriptors that happen to carry those numbers.
constexpr const char* AUXILIARY_DEVICE_FILE = "/dev/ttyS0";
constexpr const char* PRINTER_DEVICE_FILE = "/dev/lp0";
int deviceDescriptors[2] = {-1, -1};

// Whether the file last opened is a regular file, as its opening found out: asking again
// right after would cost a second status call.
struct OpenedFile {
  int descriptor = -1;
  bool regular = false;
};
OpenedFile lastOpened;

int FlagsFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::READ:
      return O_RDONLY;
    case OpenMode::WRITE:
      return O_WRONLY;
    case OpenMode::READ_WRITE:
      break;
  }
  return O_RDWR;
}

// Moves a new descriptor to FIRST_FILE_HANDLE or above, so that a file handle never
// looks like a standard stream or a device.
OpenResult Finish(int descriptor) {
  if (descriptor >= FIRST_FILE_HANDLE) return {descriptor, Failure::NONE};
  int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, FIRST_FILE_HANDLE);
  int error = errno;
  ::close(descriptor);
  if (moved < 0) return {-1, FailureFromErrno(error)};
  return {moved, Failure::NONE};
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int descriptor;
  do {
    descriptor = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

OpenResult PosixOpenExisting(const std::string& name, OpenMode mode) {
  if (HasNul(name)) return {-1, Failure::NO_SUCH_FILE};
  // A FIFO held for reading and writing would be its own writer and never reach its end;
  // even a trial open would count as a reader for the other side, so none is made.
  struct stat status {};
  if (mode == OpenMode::READ_WRITE && stat(name.c_str(), &status) == 0 &&
      S_ISFIFO(status.st_mode)) {
    return {-1, Failure::ACCESS_DENIED};
  }
  int descriptor = OpenRetrying(name.c_str(), FlagsFor(mode), 0);
  if (descriptor < 0) return {-1, FailureFromErrno(errno)};
  const bool known = fstat(descriptor, &status) == 0;
  // A directory opens for reading here, but it is no file that a unit can use.
  if (known && S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return {-1, Failure::ACCESS_DENIED};
  }
  OpenResult result = Finish(descriptor);
  if (known && result.failure == Failure::NONE) {
    lastOpened = {result.handle, S_ISREG(status.st_mode)};
  }
  return result;
}

OpenResult PosixCreateNew(const std::string& name, OpenMode mode) {
  if (HasNul(name)) return {-1, Failure::NO_SUCH_FILE};
  int descriptor = OpenRetrying(name.c_str(), FlagsFor(mode) | O_CREAT | O_EXCL, 0644);
  if (descriptor < 0) return {-1, FailureFromErrno(errno)};
  OpenResult result = Finish(descriptor);
  // What O_EXCL creates is always a new regular file (a name that is taken fails).
  if (result.failure == Failure::NONE) lastOpened = {result.handle, true};
  return result;
}

Failure PosixOpenDevice(Handle device) {
  if (device != AUXILIARY_DEVICE && device != PRINTER) return Failure::INVALID_REQUEST;
  int& descriptor = deviceDescriptors[device - AUXILIARY_DEVICE];
  if (descriptor >= 0) return Failure::NONE;
  OpenResult opened =
      PosixOpenExisting(device == AUXILIARY_DEVICE ? AUXILIARY_DEVICE_FILE : PRINTER_DEVICE_FILE,
                        OpenMode::READ_WRITE);
  if (opened.failure != Failure::NONE) return opened.failure;
  descriptor = opened.handle;
  return Failure::NONE;
}

int DescriptorOf(Handle handle) {
  if (handle == AUXILIARY_DEVICE || handle == PRINTER) {
    return deviceDescriptors[handle - AUXILIARY_DEVICE];
  }
  return handle;
}

TransferResult PosixRead(Handle handle, void* destination, std::size_t count) {
  int descriptor = DescriptorOf(handle);
  if (descriptor < 0) return {0, Failure::ACCESS_DENIED};
  ssize_t got;
  do {
    got = ::read(descriptor, destination, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {0, FailureFromErrno(errno)};
  return {static_cast<std::size_t>(got), Failure::NONE};
}

TransferResult PosixWrite(Handle handle, const void* source, std::size_t count) {
  int descriptor = DescriptorOf(handle);
  if (descriptor < 0) return {0, Failure::READ_ONLY};
  const char* bytes = static_cast<const char*>(source);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(descriptor, bytes + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      if (error == EPIPE) return {done, Failure::READ_ONLY};
      return {done, FailureFromErrno(error)};
    }
    if (put == 0) return {done, Failure::NO_SPACE};
    done += static_cast<std::size_t>(put);
  }
  return {done, Failure::NONE};
}

bool PosixMoveBack(Handle handle, std::size_t count) {
  return lseek(DescriptorOf(handle), -static_cast<off_t>(count), SEEK_CUR) >= 0;
}

void PosixClose(Handle handle) {
  if (handle < FIRST_FILE_HANDLE) return;
  if (handle == lastOpened.descriptor) lastOpened = OpenedFile{};
  ::close(handle);
}

bool PosixIsTerminal(Handle handle) { return isatty(DescriptorOf(handle)) == 1; }

// A process in the background must leave the terminal's input to the foreground job; a
// flush from there would also stop it with SIGTTOU.
void PosixDiscardTypedInput(Handle handle) {
  const int descriptor = DescriptorOf(handle);
  if (isatty(descriptor) != 1 || tcgetpgrp(descriptor) != getpgrp()) return;
  tcflush(descriptor, TCIFLUSH);
}

bool PosixIsRegularFile(Handle handle) {
  if (handle >= FIRST_FILE_HANDLE && handle == lastOpened.descriptor) return lastOpened.regular;
  struct stat status {};
  return fstat(DescriptorOf(handle), &status) == 0 && S_ISREG(status.st_mode);
}

const std::vector<std::string>& PosixCommandLineWords() { return commandLine; }

void* PosixAllocate(std::size_t bytes) { return std::malloc(bytes); }
void PosixRelease(void* block) { std::free(block); }

void PosixEndProcess(int status) { _exit(status); }

// Mappings start at a multiple of 64 KiB, which is a multiple of every page size the
// program runs with; asking the system for its page size would cost a look-up per process.
constexpr std::uint64_t MAPPING_GRANULE = 64 * 1024;

MappedBytes PosixMapForReading(Handle handle, std::uint64_t offset, std::size_t count) {
  const std::uint64_t start = offset - offset % MAPPING_GRANULE;
  const std::size_t lead = static_cast<std::size_t>(offset - start);
  if (count == 0 || count > std::numeric_limits<std::size_t>::max() - lead ||
      start > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return {};
  }
  int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
  // One call brings the pages in instead of a fault for every few of them.
  flags |= MAP_POPULATE;
#endif
  void* base = mmap(nullptr, lead + count, PROT_READ, flags, DescriptorOf(handle),
                    static_cast<off_t>(start));
  if (base == MAP_FAILED) return {};
  return {static_cast<const unsigned char*>(base) + lead, count, base, lead + count};
}

void PosixUnmap(const MappedBytes& mapping) {
  if (mapping.base != nullptr) munmap(mapping.base, mapping.length);
}

std::uint64_t PosixFileLength(Handle handle) {
  struct stat status {};
  if (fstat(DescriptorOf(handle), &status) != 0 || status.st_size < 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

bool PosixMoveTo(Handle handle, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return lseek(DescriptorOf(handle), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// The guard that a fault on a mapping jumps back to; set only while guarded work runs.
sigjmp_buf* armedGuard = nullptr;
struct sigaction beforeGuards {};
bool guardHandlerSet = false;

void OnMappingFault(int signal) {
  if (armedGuard != nullptr) siglongjmp(*armedGuard, 1);
  // Outside guarded work a bus error is what it always was: the disposition from before.
  sigaction(SIGBUS, &beforeGuards, nullptr);
  raise(signal);
}

bool PosixRunGuarded(void (*work)(void* context), void* context) {
  // The handler is set once and then stays, since setting and restoring it for every window
  // cost two system calls each; unarmed, it hands the signal on as if it had never been set.
  // Subtle: SA_NODEFER leaves SIGBUS unblocked in the handler, so that the jump out of it
  // needs no saved signal mask (no system call per guard) and a later fault is caught too.
  if (!guardHandlerSet) {
    struct sigaction catching {};
    catching.sa_handler = OnMappingFault;
    sigemptyset(&catching.sa_mask);
    catching.sa_flags = SA_NODEFER;
    if (sigaction(SIGBUS, &catching, &beforeGuards) != 0) return false;
    guardHandlerSet = true;
  }
  sigjmp_buf guard;
  volatile bool completed = false;
  if (sigsetjmp(guard, 0) == 0) {
    armedGuard = &guard;
    work(context);
    completed = true;
  }
  armedGuard = nullptr;
  return completed;
}

const Operations posixOperations = {
    PosixOpenExisting,
    PosixCreateNew,
    PosixOpenDevice,
    PosixRead,
    PosixWrite,
    PosixMoveBack,
    PosixClose,
    PosixIsTerminal,
    PosixDiscardTypedInput,
    PosixIsRegularFile,
    PosixCommandLineWords,
    PosixAllocate,
    PosixRelease,
    PosixEndProcess,
    PosixMapForReading,
    PosixUnmap,
    PosixFileLength,
    PosixMoveTo,
    PosixRunGuarded,
};

}  // namespace

const Operations& SystemOperations() { return posixOperations; }

void StartProcess(int argc, char** argv) {
  commandLine.clear();
  for (int index = 1; index < argc; ++index) commandLine.emplace_back(argv[index]);
  // A closed output pipe must come back as a failed write, not end the process unseen.
  signal(SIGPIPE, SIG_IGN);
}

const char* NullDeviceName() { return "/dev/null"; }

}  // namespace platform
