// The in-memory platform behind the unit tests and fuzz targets.
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "recordio/recordio.h"

namespace fake {

namespace {

// The one state shared by the operations below and by tests through System(). The two call
// counters are kept outside it, so a fresh FakeSystem alone does not restart the counting of
// occurrences.
FakeSystem fakeSystem;

// Calls made so far, by operation, and by operation and name.
std::map<Operation, int> callsByOperation;
std::map<std::pair<Operation, std::string>, int> callsByName;

// Returns the first listed failure due for the call now being made, or null. It must run before
// Record counts that call: with occurrence 2, it matches when exactly one earlier call is on
// record. The pointer leads into fakeSystem.failures and holds only while that list is unchanged.
const platform::Failure* Injected(Operation operation, const std::string& name,
                                  std::size_t* acceptedBytes = nullptr) {
  for (const InjectedFailure& failure : fakeSystem.failures) {
    if (failure.operation != operation) continue;
    if (!failure.name.empty() && failure.name != name) continue;
    const int count =
        failure.name.empty() ? callsByOperation[operation] : callsByName[{operation, failure.name}];
    // Equality makes a failure strike once; later calls have counted past it and go through.
    if (count + 1 == failure.occurrence) {
      if (acceptedBytes != nullptr) *acceptedBytes = failure.acceptedBytes;
      return &failure.failure;
    }
  }
  return nullptr;
}

// Gives streams and devices fixed names in angle brackets, which injected failures and CallsOf can
// use like file names. A handle that is not open yields "<closed>".
std::string NameOf(platform::Handle handle) {
  switch (handle) {
    case platform::STANDARD_INPUT:
      return "<stdin>";
    case platform::STANDARD_OUTPUT:
      return "<stdout>";
    case platform::STANDARD_ERROR:
      return "<stderr>";
    case platform::AUXILIARY_DEVICE:
      return "<aux>";
    case platform::PRINTER:
      return "<printer>";
    default:
      break;
  }
  auto found = fakeSystem.handles.find(handle);
  return found == fakeSystem.handles.end() ? "<closed>" : found->second.name;
}

// Counts the call and logs it. Operations call this once their outcome is known, and refused calls
// count too, so occurrences number attempts rather than successes.
void Record(Operation operation, platform::Handle handle, std::string name, std::size_t offset,
            std::size_t count, std::size_t result) {
  ++callsByOperation[operation];
  // The name is needed as a key here, before the next line moves it away.
  ++callsByName[{operation, name}];
  fakeSystem.calls.push_back({operation, handle, std::move(name), offset, count, result});
}

// Handle numbers only go up until the next install, so a closed handle is never mistaken for a
// newer file.
platform::OpenResult NewHandle(const std::string& name, platform::OpenMode mode) {
  platform::Handle handle = fakeSystem.nextHandle++;
  fakeSystem.handles[handle] = {name, 0, mode};
  return {handle, platform::Failure::NONE};
}

// An injected failure takes precedence over what the file itself would cause. A read-only file
// still opens for READ, while a directory is denied in every mode.
platform::OpenResult FakeOpenExisting(const std::string& name, platform::OpenMode mode) {
  const platform::Failure* injected = Injected(Operation::OPEN_EXISTING, name);
  platform::OpenResult result;
  auto found = fakeSystem.files.find(name);
  if (injected != nullptr) {
    result.failure = *injected;
  } else if (found == fakeSystem.files.end()) {
    result.failure = platform::Failure::NO_SUCH_FILE;
  } else if (found->second.directory ||
             (found->second.readOnly && mode != platform::OpenMode::READ)) {
    result.failure = platform::Failure::ACCESS_DENIED;
  } else {
    result = NewHandle(name, mode);
  }
  // An open moves no bytes, so the count field of the log entry carries the mode instead.
  Record(Operation::OPEN_EXISTING, result.handle, name, 0, static_cast<std::size_t>(mode), 0);
  return result;
}

// Any existing entry, a directory included, counts as an existing file. When a failure is
// injected, no entry is left behind in files.
platform::OpenResult FakeCreateNew(const std::string& name, platform::OpenMode mode) {
  const platform::Failure* injected = Injected(Operation::CREATE_NEW, name);
  platform::OpenResult result;
  if (injected != nullptr) {
    result.failure = *injected;
  } else if (fakeSystem.files.count(name) != 0) {
    result.failure = platform::Failure::FILE_EXISTS;
  } else {
    fakeSystem.files[name] = FakeFile{};
    result = NewHandle(name, mode);
  }
  Record(Operation::CREATE_NEW, result.handle, name, 0, static_cast<std::size_t>(mode), 0);
  return result;
}

// Devices have fixed handles, so opening one only reports whether it is there and adds nothing to
// handles.
platform::Failure FakeOpenDevice(platform::Handle device) {
  const std::string name = NameOf(device);
  const platform::Failure* injected = Injected(Operation::OPEN_DEVICE, name);
  platform::Failure failure = injected != nullptr         ? *injected
                              : fakeSystem.devicesMissing ? platform::Failure::NO_SUCH_FILE
                                                          : platform::Failure::NONE;
  Record(Operation::OPEN_DEVICE, device, name, 0, 0, 0);
  return failure;
}

// First finds the bytes and the position that belong to the handle, then limits how much is
// delivered and advances that position. The devices have no source, so reading them gives 0 bytes
// without a failure, unless one is injected.
platform::TransferResult FakeRead(platform::Handle handle, void* destination, std::size_t count) {
  const std::string name = NameOf(handle);
  platform::TransferResult result;
  const platform::Failure* injected = Injected(Operation::READ, name);
  std::string* source = nullptr;
  std::size_t* position = nullptr;
  std::size_t start = 0;
  if (handle == platform::STANDARD_INPUT) {
    source = &fakeSystem.standardInput;
    position = &fakeSystem.inputPosition;
  } else if (auto found = fakeSystem.handles.find(handle); found != fakeSystem.handles.end()) {
    if (found->second.mode == platform::OpenMode::WRITE) {
      result.failure = platform::Failure::ACCESS_DENIED;
    } else {
      source = &fakeSystem.files[found->second.name].bytes;
      position = &found->second.position;
    }
  } else if (handle != platform::AUXILIARY_DEVICE && handle != platform::PRINTER) {
    result.failure = platform::Failure::INVALID_REQUEST;
  }
  if (position != nullptr) start = *position;
  if (injected != nullptr) {
    result.failure = *injected;
  } else if (source != nullptr) {
    // FakeMoveTo can put the position past the end; the comparison then gives 0 where the unsigned
    // subtraction would wrap around.
    std::size_t available = *position < source->size() ? source->size() - *position : 0;
    std::size_t taken = std::min(count, available);
    if (handle == platform::STANDARD_INPUT && fakeSystem.inputIsTerminal) {
      // A terminal delivers one typed line per read.
      std::size_t lineEnd = source->find('\n', *position);
      // The line feed belongs to the line: with "ab\ncd" at position 0, a read of 100 bytes takes
      // 3.
      if (lineEnd != std::string::npos) taken = std::min(taken, lineEnd - *position + 1);
    }
    if (handle == platform::STANDARD_INPUT) {
      std::size_t pieceEnd = 0;
      // Finds the piece that holds the current position. With pieces 3 and 4 and position 3, the
      // first ends at 3 and is used up, the second ends at 7, so at most 4 bytes are taken.
      for (const std::size_t piece : fakeSystem.inputPieces) {
        pieceEnd += piece;
        if (pieceEnd > *position) {
          taken = std::min(taken, pieceEnd - *position);
          break;
        }
      }
    }
    std::memcpy(destination, source->data() + *position, taken);
    *position += taken;
    result.count = taken;
  }
  Record(Operation::READ, handle, name, start, count, result.count);
  return result;
}

// Chooses a target for the handle, settles how many bytes are accepted, then stores them. A failed
// write can still store its first bytes, and result.count tells how many, so callers can be tested
// on partial writes.
platform::TransferResult FakeWrite(platform::Handle handle, const void* source, std::size_t count) {
  const std::string name = NameOf(handle);
  std::size_t accepted = 0;
  const platform::Failure* injected = Injected(Operation::WRITE, name, &accepted);
  platform::TransferResult result;
  std::string* target = nullptr;
  std::size_t* position = nullptr;
  std::size_t start = 0;
  bool isFile = false;
  switch (handle) {
    // Writing to the standard input handle lands in standardOutput, since a console on a terminal
    // uses one connection both ways.
    case platform::STANDARD_INPUT:
    case platform::STANDARD_OUTPUT:
      target = &fakeSystem.standardOutput;
      break;
    case platform::STANDARD_ERROR:
      target = &fakeSystem.standardError;
      break;
    case platform::AUXILIARY_DEVICE:
      target = &fakeSystem.auxiliaryDevice;
      break;
    case platform::PRINTER:
      target = &fakeSystem.printer;
      break;
    default:
      if (auto found = fakeSystem.handles.find(handle); found != fakeSystem.handles.end()) {
        if (found->second.mode == platform::OpenMode::READ) {
          result.failure = platform::Failure::READ_ONLY;
        } else {
          target = &fakeSystem.files[found->second.name].bytes;
          position = &found->second.position;
          start = *position;
          isFile = true;
        }
      } else {
        result.failure = platform::Failure::INVALID_REQUEST;
      }
  }
  std::size_t wanted = count;
  if (injected != nullptr) {
    // An injected failure accepts at most what was offered, even when acceptedBytes is larger.
    wanted = std::min(accepted, count);
    result.failure = *injected;
  } else if (isFile && count > fakeSystem.diskSpace) {
    // A full disk takes what still fits: with 10 bytes of space, a write of 16 stores 10 and
    // reports NO_SPACE. Streams and devices are not limited by diskSpace.
    wanted = fakeSystem.diskSpace;
    result.failure = platform::Failure::NO_SPACE;
  }
  // Injected failures and a full disk must get in here too, or their partly accepted bytes would
  // be lost. A handle opened for READ or not open has no target and stores nothing.
  if (target != nullptr && (injected != nullptr || result.failure == platform::Failure::NONE ||
                            result.failure == platform::Failure::NO_SPACE)) {
    const char* bytes = static_cast<const char*>(source);
    if (position != nullptr) {
      // Growing the string fills any gap between the old end and a position beyond it with zero
      // bytes. Writing inside the file overwrites and keeps the tail.
      if (target->size() < *position + wanted) target->resize(*position + wanted);
      std::memcpy(target->data() + *position, bytes, wanted);
      *position += wanted;
      fakeSystem.diskSpace -= wanted;
    } else {
      target->append(bytes, wanted);
    }
    result.count = wanted;
  }
  Record(Operation::WRITE, handle, name, start, count, result.count);
  return result;
}

// Moves only on regular input or files, and never to before the start; a refusal leaves the
// position alone. Injected is not asked here, so tests bring about a refusal through the regular
// flags.
bool FakeMoveBack(platform::Handle handle, std::size_t count) {
  const std::string name = NameOf(handle);
  bool moved = false;
  std::size_t start = 0;
  if (handle == platform::STANDARD_INPUT) {
    start = fakeSystem.inputPosition;
    if (fakeSystem.inputIsRegular && count <= fakeSystem.inputPosition) {
      fakeSystem.inputPosition -= count;
      moved = true;
    }
  } else if (auto found = fakeSystem.handles.find(handle); found != fakeSystem.handles.end()) {
    start = found->second.position;
    if (fakeSystem.files[found->second.name].regular && count <= found->second.position) {
      found->second.position -= count;
      moved = true;
    }
  }
  Record(Operation::MOVE_BACK, handle, name, start, count, moved ? count : 0);
  return moved;
}

// The call is recorded before the handle is erased, as NameOf would otherwise give "<closed>". The
// file's bytes stay in files and can be opened again.
void FakeClose(platform::Handle handle) {
  Record(Operation::CLOSE, handle, NameOf(handle), 0, 0, 0);
  fakeSystem.handles.erase(handle);
}

bool FakeIsTerminal(platform::Handle handle) {
  if (handle == platform::STANDARD_INPUT) return fakeSystem.inputIsTerminal;
  if (handle == platform::STANDARD_OUTPUT || handle == platform::STANDARD_ERROR) {
    return fakeSystem.outputIsTerminal;
  }
  return false;
}

// A terminal loses what was typed but not read yet; anything else keeps its bytes.
void FakeDiscardTypedInput(platform::Handle handle) {
  const std::size_t start = fakeSystem.inputPosition;
  std::size_t discarded = 0;
  if (handle == platform::STANDARD_INPUT && fakeSystem.inputIsTerminal) {
    // With 10 bytes typed and 4 read, 6 are discarded and the position becomes 10. The minimum
    // keeps the subtraction from wrapping when the position lies past the end.
    discarded = fakeSystem.standardInput.size() - std::min(start, fakeSystem.standardInput.size());
    fakeSystem.inputPosition = start + discarded;
  }
  Record(Operation::DISCARD_TYPED_INPUT, handle, NameOf(handle), start, 0, discarded);
}

// Like FakeIsTerminal, this leaves no record, so such queries do not shift the occurrence numbers
// of other calls.
bool FakeIsRegularFile(platform::Handle handle) {
  if (handle == platform::STANDARD_INPUT) return fakeSystem.inputIsRegular;
  auto found = fakeSystem.handles.find(handle);
  if (found == fakeSystem.handles.end()) return false;
  return fakeSystem.files[found->second.name].regular;
}

const std::vector<std::string>& FakeCommandLineWords() { return fakeSystem.words; }

// Blocks the fake process still holds. A run that ends part-way (an allocation refused
// after others succeeded) leaves blocks that no unit records; the end of the fake process
// gives them back, as the end of a real one does.
std::unordered_set<void*>& LiveBlocks() {
  // Kept apart from fakeSystem so that replacing the system does not lose track of blocks still to
  // be freed.
  static std::unordered_set<void*> blocks;
  return blocks;
}

void ReleaseLeftBlocks() {
  for (void* block : LiveBlocks()) std::free(block);
  LiveBlocks().clear();
}

// A refused allocation is logged with result 0 and returns null without touching
// outstandingAllocations. Allocations have no name, so only failures with an empty name can strike
// them.
void* FakeAllocate(std::size_t bytes) {
  const platform::Failure* injected = Injected(Operation::ALLOCATE, {});
  Record(Operation::ALLOCATE, -1, {}, 0, bytes, injected != nullptr ? 0 : bytes);
  if (injected != nullptr) return nullptr;
  ++fakeSystem.outstandingAllocations;
  void* block = std::malloc(bytes);
  LiveBlocks().insert(block);
  return block;
}

void FakeRelease(void* block) {
  if (block == nullptr) return;
  --fakeSystem.outstandingAllocations;
  // The block leaves the set before it is freed; otherwise ReleaseLeftBlocks would free it a
  // second time.
  LiveBlocks().erase(block);
  std::free(block);
}

// Throwing keeps the promise of not returning to the caller while the test process lives on;
// RunUntilExit catches it.
void FakeEndProcess(int status) { throw ProcessExit{status}; }

// Makes a private copy of the requested range, which later writes to the file do not change. It is
// refused for an injected failure, a handle that is not open, a count of zero, or a file that is
// not both regular and mappable.
platform::MappedBytes FakeMapForReading(platform::Handle handle, std::uint64_t offset,
                                        std::size_t count) {
  const std::string name = NameOf(handle);
  const platform::Failure* injected = Injected(Operation::MAP, name);
  auto found = fakeSystem.handles.find(handle);
  platform::MappedBytes mapping;
  if (injected == nullptr && found != fakeSystem.handles.end() && count > 0) {
    const FakeFile& file = fakeSystem.files[found->second.name];
    if (file.regular && file.mappable) {
      // The vector starts as zeros, so whatever lies past the file's end reads as zero. For a file
      // of 5000 bytes mapped from 4096 for 2000, 904 bytes are copied and 1096 stay zero.
      FakeMapping made{name, static_cast<std::size_t>(offset), std::vector<unsigned char>(count)};
      if (offset < file.bytes.size()) {
        const std::size_t present = std::min(count, file.bytes.size() - made.offset);
        std::memcpy(made.bytes.data(), file.bytes.data() + offset, present);
      }
      // The address is taken before made is moved into the map, and it serves as the key by which
      // FakeUnmap finds the mapping.
      unsigned char* bytes = made.bytes.data();
      mapping = {bytes, count, bytes, count};
      fakeSystem.mappings[bytes] = std::move(made);
    }
  }
  Record(Operation::MAP, handle, name, static_cast<std::size_t>(offset), count, mapping.count);
  // This runs after Record so that the last call is this mapping. The hook receives a reference
  // into calls, which a further recorded call may invalidate.
  if (mapping.bytes != nullptr && fakeSystem.onMapped) fakeSystem.onMapped(fakeSystem.calls.back());
  return mapping;
}

// An address that is not mapped is ignored and not logged. The name comes from the mapping itself,
// so the handle may already be closed.
void FakeUnmap(const platform::MappedBytes& mapping) {
  auto found = fakeSystem.mappings.find(mapping.bytes);
  if (found == fakeSystem.mappings.end()) return;
  Record(Operation::UNMAP, -1, found->second.name, found->second.offset, mapping.count, 0);
  fakeSystem.mappings.erase(found);
}

std::uint64_t FakeFileLength(platform::Handle handle) {
  auto found = fakeSystem.handles.find(handle);
  if (found == fakeSystem.handles.end()) return 0;
  return fakeSystem.files[found->second.name].bytes.size();
}

// The log entry holds the old position as offset, the requested one as count, and 1 or 0 as
// result. Moving past the end is allowed and does not lengthen the file.
bool FakeMoveTo(platform::Handle handle, std::uint64_t offset) {
  const std::string name = NameOf(handle);
  const platform::Failure* injected = Injected(Operation::MOVE_TO, name);
  auto found = fakeSystem.handles.find(handle);
  bool moved = false;
  std::size_t start = 0;
  if (found != fakeSystem.handles.end()) {
    start = found->second.position;
    if (injected == nullptr && fakeSystem.files[found->second.name].regular) {
      found->second.position = static_cast<std::size_t>(offset);
      moved = true;
    }
  }
  Record(Operation::MOVE_TO, handle, name, start, static_cast<std::size_t>(offset), moved ? 1 : 0);
  return moved;
}

// Compares every live mapping with its file's present length before the work starts, so a change
// made during the work has no effect on this run.
bool FakeRunGuarded(void (*work)(void* context), void* context) {
  bool faults = Injected(Operation::GUARDED_RUN, {}) != nullptr;
  for (auto& [bytes, mapping] : fakeSystem.mappings) {
    const std::size_t length = fakeSystem.files[mapping.name].bytes.size();
    // Rounds the length up to whole pages: 5000 gives 8192, while 4096 stays 4096 and 0 stays 0.
    const std::size_t pageEnd = (length + FAKE_PAGE_BYTES - 1) / FAKE_PAGE_BYTES * FAKE_PAGE_BYTES;
    if (mapping.offset + mapping.bytes.size() > pageEnd) faults = true;
    if (mapping.offset + mapping.bytes.size() > length) {
      // If a file mapped from 4096 to 5000 shrinks to 4500, 404 bytes are kept and the last 500
      // become zeros. Shrunk to 4096, the mapping would reach past the last page and fault.
      const std::size_t kept = length > mapping.offset ? length - mapping.offset : 0;
      std::fill(mapping.bytes.begin() + static_cast<std::ptrdiff_t>(kept), mapping.bytes.end(), 0);
    }
  }
  // Logged before the work runs, so calls made by the work follow this entry.
  Record(Operation::GUARDED_RUN, -1, {}, 0, 0, faults ? 0 : 1);
  // A fault stops the work somewhere; here before its first step.
  if (faults) return false;
  work(context);
  return true;
}

// The entries are matched by position, so they must follow the member order of
// platform::Operations. FakeOpenExisting and FakeCreateNew share a signature, and swapping them
// would still compile.
const platform::Operations fakeOperations = {
    FakeOpenExisting,
    FakeCreateNew,
    FakeOpenDevice,
    FakeRead,
    FakeWrite,
    FakeMoveBack,
    FakeClose,
    FakeIsTerminal,
    FakeDiscardTypedInput,
    FakeIsRegularFile,
    FakeCommandLineWords,
    FakeAllocate,
    FakeRelease,
    FakeEndProcess,
    FakeMapForReading,
    FakeUnmap,
    FakeFileLength,
    FakeMoveTo,
    FakeRunGuarded,
};

}  // namespace

// The reference stays good across installs, because installing assigns new contents to the same
// object; references to elements inside it do not.
FakeSystem& System() { return fakeSystem; }

// The state is cleared last, so calls that the reset makes to the fake leave no trace and every
// test counts from one.
void InstallFakePlatform() {
  platform::Install(&fakeOperations);
  recordio::ResetRecordIo();
  ReleaseLeftBlocks();
  fakeSystem = FakeSystem{};
  callsByOperation.clear();
  callsByName.clear();
}

// The reset comes while the fake is still installed, so a block it releases goes back to where it
// was allocated. The fake's records are not cleared and can still be read afterwards.
void UninstallFakePlatform() {
  recordio::ResetRecordIo();
  ReleaseLeftBlocks();
  platform::Install(nullptr);
}

// Only ProcessExit is caught; other exceptions, such as a failure in the test itself, pass through
// to the caller.
int RunUntilExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

// Returns copies in the order the calls were made, so the result stays valid when more calls are
// logged or the fake is reinstalled.
std::vector<Call> CallsOf(Operation operation, const std::string& name) {
  std::vector<Call> selected;
  for (const Call& call : fakeSystem.calls) {
    if (call.operation == operation && (name.empty() || call.name == name)) {
      selected.push_back(call);
    }
  }
  return selected;
}

}  // namespace fake
