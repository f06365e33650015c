// The Win32 implementation of the system operations.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

// Names travel through the program as UTF-8 bytes: the command line, the console and the
// file system all speak UTF-16 and are converted at this edge, so that a name typed,
// redirected or given as an argument means the same file, as it does on Linux.

std::vector<std::string> commandLine;

// The devices behind handles 3 and 4 are the system's own, opened on first use; a handle
// that the process inherited is never taken for them.
constexpr const wchar_t* AUXILIARY_DEVICE_FILE = L"\\\\.\\COM1";
constexpr const wchar_t* PRINTER_DEVICE_FILE = L"\\\\.\\LPT1";
HANDLE deviceHandles[2] = {nullptr, nullptr};

// Opened files get the numbers FIRST_FILE_HANDLE up to LAST_FILE_HANDLE, lowest free first.
// A fixed table: the program holds at most one file at a time, and a full table is
// reported as no free handle.
constexpr Handle LAST_FILE_HANDLE = 127;
std::array<HANDLE, LAST_FILE_HANDLE - FIRST_FILE_HANDLE + 1> fileHandles{};  // nullptr: free

// The console takes and gives UTF-16; these hold the UTF-8 bytes that did not fit a read
// yet, and per handle the start of a character whose remaining bytes are still to come.
std::string consoleInputPending;
std::array<std::string, LAST_FILE_HANDLE + 1> consoleOutputCarry;

constexpr wchar_t CONTROL_Z = 0x1A;

Failure FailureFromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Failure::NO_SUCH_FILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Failure::ACCESS_DENIED;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Failure::FILE_EXISTS;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Failure::NO_FREE_HANDLE;
    case ERROR_INVALID_PARAMETER:
      return Failure::INVALID_REQUEST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failure::NO_SPACE;
    case ERROR_WRITE_PROTECT:
    case ERROR_INVALID_HANDLE:
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // wine's word for a pipe whose reader has gone
      return Failure::READ_ONLY;
    default:
      return Failure::OTHER;
  }
}

std::string Utf8FromWide(const wchar_t* wide, std::size_t length) {
  if (length == 0) return {};
  int size =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), bytes.data(), size, nullptr,
                        nullptr);
  }
  return bytes;
}

// Lenient: bytes that are no UTF-8 become U+FFFD; for text shown on the console.
std::wstring WideFromUtf8(const char* bytes, std::size_t length) {
  if (length == 0) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), wide.data(), size);
  }
  return wide;
}

// Strict: a name that is no UTF-8, or holds a NUL, can name no file.
bool WideFileName(const std::string& name, std::wstring& wide) {
  if (name.find('\0') != std::string::npos) return false;
  wide.clear();
  if (name.empty()) return true;
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                 static_cast<int>(name.size()), nullptr, 0);
  if (size <= 0) return false;
  wide.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                      wide.data(), size);
  return true;
}

HANDLE SystemHandleOf(Handle handle) {
  switch (handle) {
    case STANDARD_INPUT:
      return GetStdHandle(STD_INPUT_HANDLE);
    case STANDARD_OUTPUT:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case STANDARD_ERROR:
      return GetStdHandle(STD_ERROR_HANDLE);
    case AUXILIARY_DEVICE:
    case PRINTER:
      return deviceHandles[handle - AUXILIARY_DEVICE];
    default:
      break;
  }
  if (handle < FIRST_FILE_HANDLE || handle > LAST_FILE_HANDLE) return nullptr;
  return fileHandles[static_cast<std::size_t>(handle - FIRST_FILE_HANDLE)];
}

bool IsDevice(Handle handle) { return handle == AUXILIARY_DEVICE || handle == PRINTER; }

bool IsConsole(HANDLE system) {
  DWORD mode = 0;
  return system != nullptr && system != INVALID_HANDLE_VALUE &&
         GetFileType(system) == FILE_TYPE_CHAR && GetConsoleMode(system, &mode) != 0;
}

DWORD AccessFor(OpenMode mode) {
  switch (mode) {
    case OpenMode::READ:
      return GENERIC_READ;
    case OpenMode::WRITE:
      return GENERIC_WRITE;
    case OpenMode::READ_WRITE:
      break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

// No sharing restriction, no inheritance, and the bytes pass untranslated.
OpenResult OpenFile(const std::string& name, OpenMode mode, DWORD disposition) {
  std::wstring wide;
  if (!WideFileName(name, wide)) return {-1, Failure::NO_SUCH_FILE};
  // The slot is found first, so that a file is never created that could not be kept.
  auto free = std::find(fileHandles.begin(), fileHandles.end(), nullptr);
  if (free == fileHandles.end()) return {-1, Failure::NO_FREE_HANDLE};
  HANDLE system = CreateFileW(wide.c_str(), AccessFor(mode), FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (system == INVALID_HANDLE_VALUE) return {-1, FailureFromError(GetLastError())};
  *free = system;
  return {FIRST_FILE_HANDLE + static_cast<Handle>(free - fileHandles.begin()), Failure::NONE};
}

// A directory cannot be opened without backup semantics, so it fails as access denied.
OpenResult Win32OpenExisting(const std::string& name, OpenMode mode) {
  return OpenFile(name, mode, OPEN_EXISTING);
}

// There are no permission bits to give: the new file takes the directory's permissions.
OpenResult Win32CreateNew(const std::string& name, OpenMode mode) {
  return OpenFile(name, mode, CREATE_NEW);
}

Failure Win32OpenDevice(Handle device) {
  if (!IsDevice(device)) return Failure::INVALID_REQUEST;
  HANDLE& system = deviceHandles[device - AUXILIARY_DEVICE];
  if (system != nullptr) return Failure::NONE;
  // A serial port admits no sharing at all.
  HANDLE opened = device == AUXILIARY_DEVICE
                      ? CreateFileW(AUXILIARY_DEVICE_FILE, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                      : CreateFileW(PRINTER_DEVICE_FILE, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return FailureFromError(GetLastError());
  system = opened;
  return Failure::NONE;
}

DWORD ClampToDword(std::size_t count) {
  return static_cast<DWORD>(std::min<std::size_t>(count, 0x7FFFF000u));
}

// One typed line, or the rest of it, as UTF-8. A read that begins with Ctrl-Z is the end
// of the console's data, as the system's own byte reads of a cooked console have it.
TransferResult ReadConsoleAsUtf8(HANDLE system, void* destination, std::size_t count) {
  if (consoleInputPending.empty()) {
    wchar_t wide[256];
    DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count, 255));
    DWORD got = 0;
    if (!ReadConsoleW(system, wide, asked, &got, nullptr)) {
      return {0, FailureFromError(GetLastError())};
    }
    // A character outside the basic plane must not be cut in two.
    if (got > 0 && got == asked && IS_HIGH_SURROGATE(wide[got - 1])) {
      DWORD more = 0;
      if (ReadConsoleW(system, wide + got, 1, &more, nullptr)) got += more;
    }
    DWORD mode = 0;
    bool processed = GetConsoleMode(system, &mode) != 0 && (mode & ENABLE_PROCESSED_INPUT) != 0;
    if (got == 0 || (processed && wide[0] == CONTROL_Z)) return {0, Failure::NONE};
    consoleInputPending = Utf8FromWide(wide, got);
  }
  std::size_t delivered = std::min(count, consoleInputPending.size());
  consoleInputPending.copy(static_cast<char*>(destination), delivered);
  consoleInputPending.erase(0, delivered);
  return {delivered, Failure::NONE};
}

TransferResult Win32Read(Handle handle, void* destination, std::size_t count) {
  HANDLE system = SystemHandleOf(handle);
  if (IsDevice(handle) && system == nullptr) return {0, Failure::ACCESS_DENIED};
  if (count == 0) return {0, Failure::NONE};
  if (IsConsole(system)) return ReadConsoleAsUtf8(system, destination, count);
  DWORD got = 0;
  if (!ReadFile(system, destination, ClampToDword(count), &got, nullptr)) {
    DWORD error = GetLastError();
    // A pipe whose writer has gone is simply at its end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, Failure::NONE};
    return {0, FailureFromError(error)};
  }
  return {got, Failure::NONE};
}

// How many bytes at the end begin a UTF-8 character whose other bytes have not come yet.
std::size_t UnfinishedCharacterLength(const std::string& bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    unsigned char byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// The console shows UTF-16; the bytes of a character split between two writes wait for
// the rest. Every byte counts as written once it has been taken.
TransferResult WriteConsoleFromUtf8(Handle handle, HANDLE system, const void* source,
                                    std::size_t count) {
  std::string& carry = consoleOutputCarry[static_cast<std::size_t>(handle)];
  std::string bytes = carry;
  bytes.append(static_cast<const char*>(source), count);
  std::size_t unfinished = UnfinishedCharacterLength(bytes);
  carry = bytes.substr(bytes.size() - unfinished);
  bytes.resize(bytes.size() - unfinished);
  std::wstring wide = WideFromUtf8(bytes.data(), bytes.size());
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
    if (!WriteConsoleW(system, wide.data() + done, chunk, &put, nullptr)) {
      carry.clear();
      return {0, FailureFromError(GetLastError())};
    }
    if (put == 0) return {0, Failure::NO_SPACE};
    done += put;
  }
  return {count, Failure::NONE};
}

TransferResult Win32Write(Handle handle, const void* source, std::size_t count) {
  HANDLE system = SystemHandleOf(handle);
  if (IsDevice(handle) && system == nullptr) return {0, Failure::READ_ONLY};
  if (count == 0) return {0, Failure::NONE};
  if (IsConsole(system)) return WriteConsoleFromUtf8(handle, system, source, count);
  const char* bytes = static_cast<const char*>(source);
  std::size_t done = 0;
  while (done < count) {
    DWORD put = 0;
    if (!WriteFile(system, bytes + done, ClampToDword(count - done), &put, nullptr)) {
      DWORD error = GetLastError();
      // A handle opened for reading only refuses the write as access denied.
      if (error == ERROR_ACCESS_DENIED) return {done, Failure::READ_ONLY};
      return {done, FailureFromError(error)};
    }
    if (put == 0) return {done, Failure::NO_SPACE};
    done += put;
  }
  return {done, Failure::NONE};
}

bool Win32MoveBack(Handle handle, std::size_t count) {
  HANDLE system = SystemHandleOf(handle);
  if (system == nullptr || system == INVALID_HANDLE_VALUE) return false;
  // Pipes and devices accept a new position and ignore it; only disk files have one.
  if (GetFileType(system) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = -static_cast<LONGLONG>(count);
  return SetFilePointerEx(system, distance, nullptr, FILE_CURRENT) != 0;
}

void Win32Close(Handle handle) {
  if (handle < FIRST_FILE_HANDLE || handle > LAST_FILE_HANDLE) return;
  HANDLE& system = fileHandles[static_cast<std::size_t>(handle - FIRST_FILE_HANDLE)];
  if (system == nullptr) return;
  CloseHandle(system);
  system = nullptr;
  consoleOutputCarry[static_cast<std::size_t>(handle)].clear();
}

bool Win32IsTerminal(Handle handle) { return IsConsole(SystemHandleOf(handle)); }

void Win32DiscardTypedInput(Handle handle) {
  HANDLE system = SystemHandleOf(handle);
  if (!IsConsole(system)) return;
  if (handle == STANDARD_INPUT) consoleInputPending.clear();
  FlushConsoleInputBuffer(system);
}

bool Win32IsRegularFile(Handle handle) {
  HANDLE system = SystemHandleOf(handle);
  return system != nullptr && system != INVALID_HANDLE_VALUE &&
         GetFileType(system) == FILE_TYPE_DISK;
}

const std::vector<std::string>& Win32CommandLineWords() { return commandLine; }

void* Win32Allocate(std::size_t bytes) { return std::malloc(bytes); }
void Win32Release(void* block) { std::free(block); }

void Win32EndProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

// Files are read here, never mapped: a mapped view that loses its file raises an exception
// that this program has no way to turn back into a read.
MappedBytes Win32MapForReading(Handle /*handle*/, std::uint64_t /*offset*/, std::size_t /*count*/) {
  return {};
}
void Win32Unmap(const MappedBytes& /*mapping*/) {}

std::uint64_t Win32FileLength(Handle handle) {
  LARGE_INTEGER size;
  HANDLE system = SystemHandleOf(handle);
  if (system == nullptr || system == INVALID_HANDLE_VALUE || GetFileSizeEx(system, &size) == 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool Win32MoveTo(Handle handle, std::uint64_t offset) {
  HANDLE system = SystemHandleOf(handle);
  if (system == nullptr || system == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(system) != FILE_TYPE_DISK) return false;
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(system, position, nullptr, FILE_BEGIN) != 0;
}

bool Win32RunGuarded(void (*work)(void* context), void* context) {
  work(context);
  return true;
}

bool IsBlank(wchar_t character) { return character == L' ' || character == L'\t'; }

// The words after the program's name, split as the C runtime splits them: blanks separate
// words outside quotes; 2n backslashes before a quote give n and the quote groups, 2n+1
// give n and a literal quote; "" inside quotes is a literal quote; other backslashes are
// plain characters.
std::vector<std::string> SplitCommandLine(const wchar_t* line) {
  std::vector<std::string> words;
  if (line == nullptr) return words;
  const wchar_t* at = line;
  // The program's name: quotes only group, backslashes are plain.
  bool quoted = false;
  while (*at != L'\0' && (quoted || !IsBlank(*at))) {
    if (*at == L'"') quoted = !quoted;
    ++at;
  }
  for (;;) {
    while (IsBlank(*at)) ++at;
    if (*at == L'\0') break;
    std::wstring word;
    quoted = false;
    for (;;) {
      std::size_t backslashes = 0;
      while (*at == L'\\') {
        ++at;
        ++backslashes;
      }
      bool literal = true;
      if (*at == L'"') {
        if (backslashes % 2 == 0) {
          if (quoted && at[1] == L'"') {
            ++at;
          } else {
            literal = false;
            quoted = !quoted;
          }
        }
        backslashes /= 2;
      }
      word.append(backslashes, L'\\');
      if (*at == L'\0' || (!quoted && IsBlank(*at))) break;
      if (literal) word.push_back(*at);
      ++at;
    }
    words.push_back(Utf8FromWide(word.data(), word.size()));
  }
  return words;
}

const Operations win32Operations = {
    Win32OpenExisting,
    Win32CreateNew,
    Win32OpenDevice,
    Win32Read,
    Win32Write,
    Win32MoveBack,
    Win32Close,
    Win32IsTerminal,
    Win32DiscardTypedInput,
    Win32IsRegularFile,
    Win32CommandLineWords,
    Win32Allocate,
    Win32Release,
    Win32EndProcess,
    Win32MapForReading,
    Win32Unmap,
    Win32FileLength,
    Win32MoveTo,
    Win32RunGuarded,
};

}  // namespace

const Operations& SystemOperations() { return win32Operations; }

// The C runtime's words are in the ANSI code page, which cannot hold every name; the
// command line is split again from its UTF-16 form instead.
void StartProcess(int /*argc*/, char** /*argv*/) {
  commandLine = SplitCommandLine(GetCommandLineW());
  // A missing drive or an empty floppy is a failed open, not a dialogue box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

const char* NullDeviceName() { return "NUL"; }

}  // namespace platform
