// The operating-system seam on Windows: CreateProcessW, a console control handler for
// Ctrl-C, and MoveFileEx without replacing for finished files.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

#include "toolos/file_names.h"
#include "toolos/os.h"

namespace toolos {
namespace {

constexpr std::size_t MAX_ERROR_OUTPUT = 1 << 16;
constexpr int CTRL_C_STATUS = 130;
constexpr int TERMINATION_STATUS = 143;

using Clock = std::chrono::steady_clock;

struct RunningChild {
  std::size_t tag = 0;
  HANDLE errorFile = INVALID_HANDLE_VALUE;
  Clock::time_point deadline = Clock::time_point::max();
  bool timedOut = false;
};

std::map<HANDLE, RunningChild> running;
std::deque<ChildEnd> ended;
volatile LONG interruptionStatus = 0;
HANDLE interruptionEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  LONG status = event == CTRL_C_EVENT ? CTRL_C_STATUS : TERMINATION_STATUS;
  InterlockedCompareExchange(&interruptionStatus, status, 0);
  if (interruptionEvent != nullptr) SetEvent(interruptionEvent);
  return TRUE;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Reason(DWORD error) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  return reason;
}

// One word as the C runtime's command-line splitting gives it back.
void AppendQuoted(std::wstring& line, const std::wstring& word) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE UnnamedFile() {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
      GetTempFileNameW(directory, L"tar", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string ReadBack(HANDLE file) {
  std::string text;
  if (file == INVALID_HANDLE_VALUE || SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) {
    return text;
  }
  char buffer[4096];
  DWORD count = 0;
  while (text.size() < MAX_ERROR_OUTPUT && ReadFile(file, buffer, sizeof buffer, &count, nullptr) &&
         count > 0) {
    text.append(buffer, count);
  }
  return text;
}

void NoteFailedStart(std::size_t tag, const std::string& reason) {
  ChildEnd end;
  end.tag = tag;
  end.started = false;
  end.errorOutput = reason;
  ended.push_back(std::move(end));
}

void NoteEnd(HANDLE process) {
  auto found = running.find(process);
  if (found == running.end()) return;
  ChildEnd end;
  end.tag = found->second.tag;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  end.exited = true;
  end.status = static_cast<int>(code);
  end.timedOut = found->second.timedOut;
  end.errorOutput = ReadBack(found->second.errorFile);
  CloseHandle(found->second.errorFile);
  CloseHandle(process);
  running.erase(found);
  ended.push_back(std::move(end));
}

void Inheritable(HANDLE handle, bool inherit) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, inherit ? HANDLE_FLAG_INHERIT : 0);
}

}  // namespace

void CatchInterruptions() {
  if (interruptionEvent == nullptr) interruptionEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int InterruptionExitStatus() { return static_cast<int>(interruptionStatus); }

void StartChild(const ChildCommand& command, std::size_t tag) {
  HANDLE inputRead = nullptr;
  HANDLE inputWrite = nullptr;
  if (!CreatePipe(&inputRead, &inputWrite, nullptr, 0)) {
    return NoteFailedStart(tag, Reason(GetLastError()));
  }
  DWORD written = 0;
  WriteFile(inputWrite, command.input.data(), static_cast<DWORD>(command.input.size()), &written,
            nullptr);
  CloseHandle(inputWrite);
  HANDLE errorFile = UnnamedFile();
  HANDLE nullOutput = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (errorFile == INVALID_HANDLE_VALUE || nullOutput == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    CloseHandle(inputRead);
    if (errorFile != INVALID_HANDLE_VALUE) CloseHandle(errorFile);
    if (nullOutput != INVALID_HANDLE_VALUE) CloseHandle(nullOutput);
    return NoteFailedStart(tag, Reason(error));
  }

  std::wstring program = Wide(command.program);
  std::wstring line;
  AppendQuoted(line, program);
  for (const std::string& argument : command.arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead;
  startup.hStdOutput = nullOutput;
  startup.hStdError = errorFile;
  // Only this child's three handles are inheritable, and only while it is created.
  for (HANDLE handle : {inputRead, nullOutput, errorFile}) Inheritable(handle, true);
  PROCESS_INFORMATION process{};
  std::wstring directory = Wide(command.directory);
  BOOL created = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                directory.c_str(), &startup, &process);
  DWORD error = GetLastError();
  for (HANDLE handle : {inputRead, nullOutput, errorFile}) Inheritable(handle, false);
  CloseHandle(inputRead);
  CloseHandle(nullOutput);
  if (!created) {
    CloseHandle(errorFile);
    return NoteFailedStart(tag, "cannot start " + command.program + ": " + Reason(error));
  }
  CloseHandle(process.hThread);
  RunningChild child{tag, errorFile};
  if (command.timeLimit.count() > 0) child.deadline = Clock::now() + command.timeLimit;
  running[process.hProcess] = child;
}

namespace {

// Terminates the children past their time limit; the time until the next limit, at most
// timeout.
std::chrono::milliseconds KillOverdue(std::chrono::milliseconds timeout) {
  const auto now = Clock::now();
  auto wait = timeout;
  for (auto& [process, child] : running) {
    if (child.timedOut) continue;
    if (now >= child.deadline) {
      child.timedOut = true;
      TerminateProcess(process, 1);
      continue;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(child.deadline - now);
    wait = std::min(wait, left);
  }
  return wait;
}

}  // namespace

std::optional<ChildEnd> WaitForChild(std::chrono::milliseconds timeout) {
  if (ended.empty() && !running.empty() && interruptionStatus == 0) {
    std::vector<HANDLE> handles;
    for (const auto& [process, child] : running) {
      if (handles.size() + 1 >= MAXIMUM_WAIT_OBJECTS) break;
      handles.push_back(process);
    }
    handles.push_back(interruptionEvent);
    DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                          static_cast<DWORD>(KillOverdue(timeout).count()));
    if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + handles.size() - 1) {
      NoteEnd(handles[result - WAIT_OBJECT_0]);
    }
  }
  if (interruptionStatus != 0 || ended.empty()) return std::nullopt;
  ChildEnd end = std::move(ended.front());
  ended.pop_front();
  return end;
}

void KillChildren() {
  for (const auto& [process, child] : running) TerminateProcess(process, 1);
  while (!running.empty()) {
    HANDLE process = running.begin()->first;
    WaitForSingleObject(process, INFINITE);
    NoteEnd(process);
  }
  ended.clear();
}

LinkOutcome LinkWithoutReplacing(const std::string& from, const std::string& to,
                                 std::string& reason) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return LinkOutcome::LINKED;
  }
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return LinkOutcome::EXISTS;
  reason = Reason(error);
  return LinkOutcome::FAILED;
}

std::string MakeScratchDirectory(const std::string& prefix, std::string& reason) {
  wchar_t directory[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, directory) == 0) {
    reason = "no temporary directory: " + Reason(GetLastError());
    return {};
  }
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  unsigned long long seed = static_cast<unsigned long long>(counter.QuadPart) ^
                            (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
  DWORD error = 0;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    std::wstring path = std::wstring(directory) + Wide(prefix) + std::to_wstring(seed >> 40);
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      int length = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
      std::string narrow(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
      WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, narrow.data(), length, nullptr, nullptr);
      return narrow;
    }
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  reason = "cannot make a scratch directory: " + Reason(error);
  return {};
}

bool ProcessIsGone(unsigned long number) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(number));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = sizeof name;
  return GetComputerNameA(name, &length) ? std::string(name, length) : std::string();
}

void KeepRunningOnClosedPipes() {}

bool ReplaceName(const std::string& from, const std::string& to, std::string& reason) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  reason = Reason(GetLastError());
  return false;
}

NewFileOutcome WriteNewFile(const std::string& path, std::string_view text, std::string& reason) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NewFileOutcome::EXISTS;
    reason = Reason(error);
    return NewFileOutcome::FAILED;
  }
  bool written = true;
  std::size_t at = 0;
  while (written && at < text.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 1U << 20));
    DWORD done = 0;
    written = WriteFile(file, text.data() + at, chunk, &done, nullptr) != 0;
    at += done;
  }
  written = written && FlushFileBuffers(file) != 0;
  DWORD error = written ? 0 : GetLastError();
  CloseHandle(file);
  if (!written) {
    reason = Reason(error);
    return NewFileOutcome::FAILED;
  }
  return NewFileOutcome::WRITTEN;
}

void RemoveName(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 80;
}

std::string OwnExecutablePath() {
  // A long path is cut short without an error, so the buffer grows until it holds it.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return toolos::NameOf(std::filesystem::path(path));
    }
    if (path.size() >= 1 << 15) return {};
    path.resize(path.size() * 2);
  }
}

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

}  // namespace toolos
