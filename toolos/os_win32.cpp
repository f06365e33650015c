// The operating-system seam on Windows: CreateProcessW with every child in one job object
// that dies with the tool, a wait on each child from the system's thread pool, a console
// control handler for Ctrl-C, Ctrl-Break and a closed console, and MoveFileEx without
// replacing for finished files.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

#include "toolos/file_names.h"
#include "toolos/os.h"
#include "toolos/os_win32_console.h"
#include "toolos/system_message_win32.h"

namespace toolos {
namespace {

constexpr std::size_t MAX_ERROR_OUTPUT = 1 << 16;
constexpr int CTRL_C_STATUS = 130;
constexpr int TERMINATION_STATUS = 143;
constexpr DWORD KILL_WAIT_MILLISECONDS = 10000;

using Clock = std::chrono::steady_clock;

struct RunningChild {
  HANDLE process = nullptr;
  HANDLE errorFile = INVALID_HANDLE_VALUE;
  HANDLE wait = nullptr;  // the thread pool's wait for its end
  Clock::time_point deadline = Clock::time_point::max();
  bool timedOut = false;
};

// The caller's thread only.
std::map<std::size_t, RunningChild> running;  // by tag
std::deque<ChildEnd> ended;
HANDLE job = nullptr;

// Filled by the thread pool's waits; endedEvent is set while endedTags holds any.
// (The compiler's win32 thread model has no std::mutex.)
SRWLOCK endedLock = SRWLOCK_INIT;
std::deque<std::size_t> endedTags;
HANDLE endedEvent = nullptr;

struct EndedGuard {
  EndedGuard() { AcquireSRWLockExclusive(&endedLock); }
  ~EndedGuard() { ReleaseSRWLockExclusive(&endedLock); }
  EndedGuard(const EndedGuard&) = delete;
  EndedGuard& operator=(const EndedGuard&) = delete;
};

volatile LONG interruptionStatus = 0;
HANDLE interruptionEvent = nullptr;

std::wstring Wide(const std::string& text) { return toolos::PathOf(text).native(); }

std::string Reason(DWORD error) { return SystemMessage(error); }

std::string LastReason(const char* what) {
  return std::string(what) + ": " + Reason(GetLastError());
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

// A file for a child's standard error that the system deletes with its last handle, even
// when the tool and the child are killed: it is created with that flag, never without.
HANDLE UnnamedFile(std::string& reason) {
  wchar_t directory[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) {
    reason = LastReason("no temporary directory");
    return INVALID_HANDLE_VALUE;
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring name = std::wstring(directory) + L"traverse-archive-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
                        L".tmp";
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  reason = LastReason("cannot make a file for the program's error output");
  return INVALID_HANDLE_VALUE;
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

// On a thread of the system's pool: the child's process has ended.
VOID CALLBACK OnChildEnded(PVOID tag, BOOLEAN /*timedOut*/) {
  EndedGuard guard;
  endedTags.push_back(reinterpret_cast<std::size_t>(tag));
  SetEvent(endedEvent);
}

void NoteEnd(std::size_t tag) {
  auto found = running.find(tag);
  if (found == running.end()) return;
  RunningChild& child = found->second;
  // Returns once the callback, if it runs at all, has run.
  if (child.wait != nullptr) UnregisterWaitEx(child.wait, INVALID_HANDLE_VALUE);
  ChildEnd end;
  end.tag = tag;
  DWORD code = 0;
  end.exited = GetExitCodeProcess(child.process, &code) != 0 && code != STILL_ACTIVE;
  end.status = end.exited ? static_cast<int>(code) : 0;
  end.timedOut = child.timedOut;
  end.errorOutput = ReadBack(child.errorFile);
  CloseHandle(child.errorFile);
  CloseHandle(child.process);
  running.erase(found);
  ended.push_back(std::move(end));
}

// The next child whose end a wait reported, if any.
bool TakeEndedTag(std::size_t& tag) {
  EndedGuard guard;
  if (endedTags.empty()) return false;
  tag = endedTags.front();
  endedTags.pop_front();
  if (endedTags.empty()) ResetEvent(endedEvent);
  return true;
}

bool Inheritable(HANDLE handle, bool inherit) {
  return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, inherit ? HANDLE_FLAG_INHERIT : 0) != 0;
}

// The job that holds every child; closing its last handle, which the system does when
// the tool ends however it ends, kills whatever is still in it.
bool MakeJob(std::string& reason) {
  if (job != nullptr) return true;
  HANDLE made = CreateJobObjectW(nullptr, nullptr);
  if (made == nullptr) {
    reason = LastReason("cannot make a job object");
    return false;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    reason = LastReason("cannot make children die with the tool");
    CloseHandle(made);
    return false;
  }
  job = made;
  return true;
}

std::wstring CommandLineOf(const ChildCommand& command) {
  std::wstring line;
  AppendQuoted(line, Wide(command.program));
  for (const std::string& argument : command.arguments) {
    line += L' ';
    AppendQuoted(line, Wide(argument));
  }
  return line;
}

// The child's three standard handles, closed with this.
struct ChildHandles {
  HANDLE input = nullptr;
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE error = INVALID_HANDLE_VALUE;
  ChildHandles() = default;
  ChildHandles(const ChildHandles&) = delete;
  ChildHandles& operator=(const ChildHandles&) = delete;
  ~ChildHandles() {
    if (input != nullptr) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
  }
};

// A pipe that already holds the child's whole standard input, its writing end closed.
bool MakeInput(const std::string& input, HANDLE& readEnd, std::string& reason) {
  HANDLE writeEnd = nullptr;
  // The pipe's buffer is made large enough for all of it, so that writing never waits.
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, static_cast<DWORD>(input.size() + 4096))) {
    reason = LastReason("cannot make a pipe");
    readEnd = nullptr;
    return false;
  }
  DWORD written = 0;
  bool whole =
      WriteFile(writeEnd, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) != 0 &&
      written == input.size();
  if (!whole) reason = LastReason("cannot write the program's input");
  CloseHandle(writeEnd);
  return whole;
}

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
  LONG status = event == CTRL_C_EVENT ? CTRL_C_STATUS : TERMINATION_STATUS;
  InterlockedCompareExchange(&interruptionStatus, status, 0);
  if (interruptionEvent != nullptr) SetEvent(interruptionEvent);
  // After a closed console, a logoff or a shutdown the system ends the process as soon as
  // this returns; holding on here lets the tool remove what it wrote and end by itself
  // (within the time the system allows).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(INFINITE);
  }
  return TRUE;
}

void CatchInterruptions() {
  if (interruptionEvent == nullptr) interruptionEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Should the handler not be installed, Ctrl-C ends the tool at once, as it would before
  // this call, and the children die with it through their job: nothing more to do then.
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int InterruptionExitStatus() { return static_cast<int>(interruptionStatus); }

void StartChild(const ChildCommand& command, std::size_t tag) {
  std::string reason;
  if (endedEvent == nullptr) endedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (endedEvent == nullptr) return NoteFailedStart(tag, LastReason("cannot make an event"));
  if (!MakeJob(reason)) return NoteFailedStart(tag, reason);
  ChildHandles handles;
  if (!MakeInput(command.input, handles.input, reason)) return NoteFailedStart(tag, reason);
  handles.error = UnnamedFile(reason);
  if (handles.error == INVALID_HANDLE_VALUE) return NoteFailedStart(tag, reason);
  handles.output = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (handles.output == INVALID_HANDLE_VALUE) {
    return NoteFailedStart(tag, LastReason("cannot open NUL"));
  }

  std::wstring program = Wide(command.program);
  std::wstring line = CommandLineOf(command);
  std::wstring directory = Wide(command.directory);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles.input;
  startup.hStdOutput = handles.output;
  startup.hStdError = handles.error;
  // Only this child's three handles are inheritable, and only while it is created; it
  // starts suspended so that it is in the job before it can run, or start anything.
  PROCESS_INFORMATION process{};
  bool created = Inheritable(handles.input, true) && Inheritable(handles.output, true) &&
                 Inheritable(handles.error, true);
  if (!created) reason = LastReason("cannot hand the program its standard handles");
  created = created &&
            CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                           nullptr, directory.c_str(), &startup, &process) != 0;
  if (!created && reason.empty())
    reason = "cannot start " + command.program + ": " + Reason(GetLastError());
  if (!Inheritable(handles.input, false) || !Inheritable(handles.output, false) ||
      !Inheritable(handles.error, false)) {
    // Another child started later would hold these too and keep the pipe open.
    if (created) TerminateProcess(process.hProcess, 1);
    if (reason.empty()) reason = LastReason("cannot take back the program's standard handles");
    created = false;
  }
  if (created && !AssignProcessToJobObject(job, process.hProcess)) {
    reason = LastReason("cannot put the program into the tool's job");
    TerminateProcess(process.hProcess, 1);
    created = false;
  }
  if (created && ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
    reason = LastReason("cannot let the program run");
    TerminateProcess(process.hProcess, 1);
    created = false;
  }
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  if (!created) {
    if (process.hProcess != nullptr) {
      WaitForSingleObject(process.hProcess, INFINITE);
      CloseHandle(process.hProcess);
    }
    return NoteFailedStart(tag, reason);
  }
  RunningChild child;
  child.process = process.hProcess;
  child.errorFile = handles.error;
  if (command.timeLimit.count() > 0) child.deadline = Clock::now() + command.timeLimit;
  handles.error = INVALID_HANDLE_VALUE;  // kept until the child has ended
  running[tag] = child;
  if (!RegisterWaitForSingleObject(&running[tag].wait, process.hProcess, OnChildEnded,
                                   reinterpret_cast<PVOID>(tag), INFINITE,
                                   WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD)) {
    // Without a wait of its own the child is awaited here; it is in the job already.
    running[tag].wait = nullptr;
    WaitForSingleObject(process.hProcess, INFINITE);
    NoteEnd(tag);
  }
}

namespace {

// Terminates the children past their time limit; the time until the next limit, at most
// timeout. A terminated child's end comes through its wait as any other.
std::chrono::milliseconds KillOverdue(std::chrono::milliseconds timeout) {
  const auto now = Clock::now();
  auto wait = timeout;
  for (auto& [tag, child] : running) {
    if (child.timedOut) continue;
    if (now >= child.deadline) {
      child.timedOut = TerminateProcess(child.process, 1) != 0;
      continue;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(child.deadline - now);
    wait = std::min(wait, left);
  }
  return wait;
}

}  // namespace

std::optional<ChildEnd> WaitForChild(std::chrono::milliseconds timeout) {
  std::size_t tag = 0;
  if (ended.empty() && !running.empty() && interruptionStatus == 0) {
    if (!TakeEndedTag(tag)) {
      HANDLE events[2] = {endedEvent, interruptionEvent};
      DWORD count = interruptionEvent != nullptr ? 2 : 1;
      DWORD wait = static_cast<DWORD>(KillOverdue(timeout).count());
      if (WaitForMultipleObjects(count, events, FALSE, wait) == WAIT_FAILED) Sleep(wait);
      if (TakeEndedTag(tag)) NoteEnd(tag);
    } else {
      NoteEnd(tag);
    }
  }
  if (interruptionStatus != 0 || ended.empty()) return std::nullopt;
  ChildEnd end = std::move(ended.front());
  ended.pop_front();
  return end;
}

void KillChildren() {
  // Termination fails only for a child that is ending already; a child still running after
  // the wait is given up here and killed with the job when the tool ends.
  for (const auto& [tag, child] : running) TerminateProcess(child.process, 1);
  while (!running.empty()) {
    auto first = running.begin();
    WaitForSingleObject(first->second.process, KILL_WAIT_MILLISECONDS);
    NoteEnd(first->first);
  }
  {
    EndedGuard guard;
    endedTags.clear();
    if (endedEvent != nullptr) ResetEvent(endedEvent);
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
  DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) {
    reason = LastReason("no temporary directory");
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
    if (CreateDirectoryW(path.c_str(), nullptr)) return toolos::NameOf(std::filesystem::path(path));
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  reason = "cannot make a scratch directory: " + Reason(error);
  return {};
}

bool ProcessIsGone(unsigned long number) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(number));
  // No process of that number: the system calls the number invalid.
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return {};
  return toolos::NameOf(std::filesystem::path(std::wstring(name, length)));
}

// Windows has no signal for a closed pipe: a write to one fails with an error already.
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
  if (!CloseHandle(file) && written) {
    written = false;
    error = GetLastError();
  }
  if (!written) {
    reason = Reason(error);
    return NewFileOutcome::FAILED;
  }
  return NewFileOutcome::WRITTEN;
}

void RemoveName(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

// The standard library's listing, which tells no kinds here: the caller looks at each.
std::error_code ListDirectory(const std::string& directory, std::vector<ListedName>& names) {
  names.clear();
  std::error_code error;
  std::filesystem::directory_iterator entries(PathOf(directory), error);
  if (error) return error;
  for (const std::filesystem::directory_entry& entry : entries) {
    names.push_back({NameOf(entry.path().filename()), EntryKind::UNKNOWN});
  }
  return {};
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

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
