// The seam between the record I/O services and the operating system: handles, devices,
// the command line, memory and the end of the process. Tests install a fake table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Why a system call failed; every failing operation reports one of these.
enum class Failure : std::uint8_t {
  NONE,
  NO_SUCH_FILE,     // no such file or path
  ACCESS_DENIED,    // access denied, locked, or shared against this open
  FILE_EXISTS,      // a file that must not exist does
  NO_FREE_HANDLE,   // the process has no handle left
  INVALID_REQUEST,  // the system calls the request invalid
  NO_SPACE,         // the device is full
  READ_ONLY,        // the handle or file refuses writing
  OTHER,
};

using Handle = int;
constexpr Handle STANDARD_INPUT = 0;
constexpr Handle STANDARD_OUTPUT = 1;
constexpr Handle STANDARD_ERROR = 2;
constexpr Handle AUXILIARY_DEVICE = 3;
constexpr Handle PRINTER = 4;
// Handles of opened files are never below this.
constexpr Handle FIRST_FILE_HANDLE = 5;

enum class OpenMode : std::uint8_t { READ, READ_WRITE, WRITE };

struct OpenResult {
  Handle handle = -1;
  Failure failure = Failure::NONE;
};

struct TransferResult {
  std::size_t count = 0;  // bytes moved before any failure
  Failure failure = Failure::NONE;
};

// Bytes of a file mapped into memory for reading: count bytes from bytes (none: nullptr).
// base and length are the whole mapping, page-aligned, for its release.
struct MappedBytes {
  const unsigned char* bytes = nullptr;
  std::size_t count = 0;
  void* base = nullptr;
  std::size_t length = 0;
};

// The table of system operations. Exactly one table is installed at a time.
struct Operations {
  OpenResult (*openExisting)(const std::string& name, OpenMode mode);
  // Creates a file that must not exist (read and write for the owner, read for others).
  OpenResult (*createNew)(const std::string& name, OpenMode mode);
  // Makes the auxiliary device (3) or the printer (4) usable; kept open for the run.
  Failure (*openDevice)(Handle device);
  // One read of up to count bytes; an interrupted call is retried. 0 bytes: end of data.
  TransferResult (*read)(Handle handle, void* destination, std::size_t count);
  // Writes all count bytes, continuing short writes; count < requested only with a failure.
  TransferResult (*write)(Handle handle, const void* source, std::size_t count);
  // Moves the position back; false where the handle cannot be repositioned.
  bool (*moveBack)(Handle handle, std::size_t count);
  void (*close)(Handle handle);
  bool (*isTerminal)(Handle handle);
  // Throws away what was typed on a terminal but not read yet (only while the process has
  // the terminal in the foreground), so that it never reaches the next program as input.
  void (*discardTypedInput)(Handle handle);
  // True where a short read can only mean the end of the data.
  bool (*isRegularFile)(Handle handle);
  const std::vector<std::string>& (*commandLineWords)();
  void* (*allocate)(std::size_t bytes);  // nullptr when memory is exhausted
  void (*release)(void* block);
  void (*endProcess)(int status);  // never returns
  // Maps count bytes of a regular file from offset, its pages brought in at once; none
  // where the system cannot (the file is then read). The file may shrink under a mapping:
  // its bytes are only good within the file's length, and only read through RunGuarded.
  MappedBytes (*mapForReading)(Handle handle, std::uint64_t offset, std::size_t count);
  void (*unmap)(const MappedBytes& mapping);
  // The file's length now; 0 where it is not known.
  std::uint64_t (*fileLength)(Handle handle);
  // Sets the position to offset from the start; false where the handle cannot be positioned.
  bool (*moveTo)(Handle handle, std::uint64_t offset);
  // Runs work(context); false when a fault on a mapping (the file shrank under it) cut it
  // short, so that what it did must be thrown away. work owns nothing that needs undoing.
  bool (*runGuarded)(void (*work)(void* context), void* context);
};

// The system's own implementation (POSIX or Win32, chosen at build time).
const Operations& SystemOperations();
// Records the command line and prepares the process (for example: a closed pipe is an
// ordinary write failure, not a signal). Called once by the program's entry.
void StartProcess(int argc, char** argv);

void Install(const Operations* operations);
const Operations& Current();

// The name under which the null device is opened like a file.
const char* NullDeviceName();

// Whether the processor has AVX2 and the system keeps its registers (x86-64; false elsewhere).
bool ProcessorHasAvx2();

inline OpenResult OpenExisting(const std::string& name, OpenMode mode) {
  return Current().openExisting(name, mode);
}
inline OpenResult CreateNew(const std::string& name, OpenMode mode) {
  return Current().createNew(name, mode);
}
inline Failure OpenDevice(Handle device) { return Current().openDevice(device); }
inline TransferResult Read(Handle handle, void* destination, std::size_t count) {
  return Current().read(handle, destination, count);
}
inline TransferResult Write(Handle handle, const void* source, std::size_t count) {
  return Current().write(handle, source, count);
}
inline bool MoveBack(Handle handle, std::size_t count) { return Current().moveBack(handle, count); }
inline void Close(Handle handle) { Current().close(handle); }
inline bool IsTerminal(Handle handle) { return Current().isTerminal(handle); }
inline void DiscardTypedInput(Handle handle) { Current().discardTypedInput(handle); }
inline bool IsRegularFile(Handle handle) { return Current().isRegularFile(handle); }
inline const std::vector<std::string>& CommandLineWords() { return Current().commandLineWords(); }
inline void* Allocate(std::size_t bytes) { return Current().allocate(bytes); }
inline void Release(void* block) { Current().release(block); }
[[noreturn]] void EndProcess(int status);
inline MappedBytes MapForReading(Handle handle, std::uint64_t offset, std::size_t count) {
  return Current().mapForReading(handle, offset, count);
}
inline void Unmap(const MappedBytes& mapping) { Current().unmap(mapping); }
inline std::uint64_t FileLength(Handle handle) { return Current().fileLength(handle); }
inline bool MoveTo(Handle handle, std::uint64_t offset) { return Current().moveTo(handle, offset); }
inline bool RunGuarded(void (*work)(void* context), void* context) {
  return Current().runGuarded(work, context);
}

}  // namespace platform
