// An in-memory platform for tests and fuzzing: files, standard streams and devices in
// memory, a record of every call, and failures injected into the n-th call of a kind.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

enum class Operation {
  OPEN_EXISTING,
  CREATE_NEW,
  OPEN_DEVICE,
  READ,
  WRITE,
  MOVE_BACK,
  CLOSE,
  ALLOCATE,
  DISCARD_TYPED_INPUT,
  MAP,
  UNMAP,
  MOVE_TO,
  GUARDED_RUN,  // an injected failure is a fault on a mapping while the work runs
};

struct FakeFile {
  std::string bytes;
  bool readOnly = false;   // opens for writing are denied
  bool directory = false;  // every open is denied
  bool regular = true;     // false: behaves like a pipe (no repositioning)
  bool mappable = false;   // maps for reading (a regular file only)
};

// A live mapping: a copy of the file's bytes as they were when it was made.
struct FakeMapping {
  std::string name;
  std::size_t offset = 0;
  std::vector<unsigned char> bytes;  // moving it keeps its address
};

struct Call {
  Operation operation;
  platform::Handle handle;  // -1 where none
  std::string name;         // the file behind the handle, or the name opened
  std::size_t offset;       // position in that file before the call
  std::size_t count;        // bytes asked for
  std::size_t result;       // bytes moved
};

struct InjectedFailure {
  Operation operation;
  int occurrence;  // 1: the first call of that operation (on that name, when one is given)
  platform::Failure failure;
  std::string name;               // empty: any file or handle
  std::size_t acceptedBytes = 0;  // writes: bytes taken before the failure
};

struct OpenHandle {
  std::string name;
  std::size_t position = 0;
  platform::OpenMode mode = platform::OpenMode::READ_WRITE;
};

struct FakeSystem {
  std::map<std::string, FakeFile> files;
  std::string standardInput;
  std::size_t inputPosition = 0;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  bool inputIsRegular = false;
  // Standard input as a pipe whose writer wrote these pieces one by one: each read takes at
  // most the rest of the current piece. Past the last piece, reads take what is asked.
  std::vector<std::size_t> inputPieces;
  std::string standardOutput;
  std::string standardError;
  std::string auxiliaryDevice;
  std::string printer;
  bool devicesMissing = false;
  std::vector<std::string> words;
  std::vector<Call> calls;
  std::vector<InjectedFailure> failures;
  std::map<platform::Handle, OpenHandle> handles;
  int nextHandle = platform::FIRST_FILE_HANDLE;
  long outstandingAllocations = 0;
  // Bytes that writes to files may still add in total before the disk is full.
  std::size_t diskSpace = static_cast<std::size_t>(-1);
  // Mappings not yet released, by the address of their bytes.
  std::map<const void*, FakeMapping> mappings;
  // Called after each mapping is made, with its call: to change the file while it is mapped.
  std::function<void(const Call&)> onMapped;
};

// What a mapping made and used in guarded work shows of a file that changed meanwhile:
// bytes past the file's end read as zeros up to the end of their page, and an access past
// that page faults. Pages of this size.
constexpr std::size_t FAKE_PAGE_BYTES = 4096;

FakeSystem& System();

// Clears the fake system, installs it as the platform and resets the record I/O services.
void InstallFakePlatform();
// Puts the real platform back.
void UninstallFakePlatform();

// Thrown by the fake end of the process.
struct ProcessExit {
  int status;
};

// Runs the body until the process would end; returns the exit status, or -1 when the
// body returned without ending the process.
int RunUntilExit(const std::function<void()>& body);

// The calls of one operation on one file (all files when name is empty).
std::vector<Call> CallsOf(Operation operation, const std::string& name = {});

}  // namespace fake
