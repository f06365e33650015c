// The tools' one seam to the operating system: child processes, interruption, giving a
// finished file its name, scratch directories, other processes, and the terminal. os_posix.cpp
// and os_win32.cpp implement it.
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace toolos {

struct ChildCommand {
  std::string program;                     // an absolute path
  std::vector<std::string> arguments;      // the words after the program's own name
  std::string directory;                   // where the child runs
  std::string input;                       // its whole standard input, a few bytes
  std::chrono::milliseconds timeLimit{0};  // killed once it has run this long; 0: never
};

struct ChildEnd {
  std::size_t tag = 0;      // the caller's number for the child
  bool started = true;      // false: it never ran, and errorOutput says why
  bool exited = false;      // false: killed (by a signal on POSIX)
  bool timedOut = false;    // killed for running past its time limit
  int status = 0;           // the exit status, or the signal that killed it
  std::string errorOutput;  // what it wrote on standard error
};

// From here on Ctrl-C and termination requests stop nothing by themselves: they are
// noted, WaitForChild returns early, and the caller cleans up and ends.
void CatchInterruptions();

// 0 while no interruption came; else the status to end with (130 for Ctrl-C, 143 for a
// termination request).
int InterruptionExitStatus();

// Starts a child with standard output discarded and standard error kept for ChildEnd. It
// dies with this process, however this process ends. A child that cannot start still
// ends: WaitForChild reports it with started false.
void StartChild(const ChildCommand& command, std::size_t tag);

// The next child to end, waiting at most timeout; nothing on a timeout or an interruption.
std::optional<ChildEnd> WaitForChild(std::chrono::milliseconds timeout);

// Kills every child still running and waits until they have all gone.
void KillChildren();

// A new directory of this process's own in the system's temporary directory, its name
// beginning with prefix; its absolute path, or empty with the reason.
std::string MakeScratchDirectory(const std::string& prefix, std::string& reason);

// True only when no process of this number runs on this machine now.
bool ProcessIsGone(unsigned long number);

// This machine's name; empty when it cannot be told.
std::string HostName();

enum class LinkOutcome { LINKED, EXISTS, FAILED };

// Gives the file at from the name to, never replacing a file of that name. The file may
// keep its old name too (a hard link); the caller removes that.
LinkOutcome LinkWithoutReplacing(const std::string& from, const std::string& to,
                                 std::string& reason);

// Gives the file at from the name to, replacing whatever has that name; a symbolic link
// there is replaced itself, never followed.
bool ReplaceName(const std::string& from, const std::string& to, std::string& reason);

enum class NewFileOutcome { WRITTEN, EXISTS, FAILED };

// Creates the file path, only if nothing (not even a dangling symbolic link) has that name,
// writes text to it and flushes it to the disk. After a failure a created file may remain;
// the caller removes it.
NewFileOutcome WriteNewFile(const std::string& path, std::string_view text, std::string& reason);

// Removes the name path, if it exists.
void RemoveName(const std::string& path);

// What a directory's listing tells of a name without a look at the file; UNKNOWN where the
// system's listing tells nothing.
enum class EntryKind { REGULAR, DIRECTORY, SYMBOLIC_LINK, OTHER, UNKNOWN };

struct ListedName {
  std::string name;
  EntryKind kind = EntryKind::UNKNOWN;
};

// The names in directory, without "." and "..", in the order the system gives them; the
// error when it cannot be read.
std::error_code ListDirectory(const std::string& directory, std::vector<ListedName>& names);

// What tells one file from another whatever names it has: its device and its number there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file that path names, following symbolic links; nothing when it
// cannot be told.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Puts the file's data (SyncFile) or a directory's names (SyncDirectory) on the disk, so
// that they survive a power cut. False with the reason when the system refuses.
bool SyncFile(const std::string& path, std::string& reason);
bool SyncDirectory(const std::string& directory, std::string& reason);

enum class LockOutcome { LOCKED, HELD_ELSEWHERE, FAILED };

// Takes the lock that lets one process at a time average in directory, held until this
// process ends (its death included) and leaving no file behind. Without wait a lock that
// another process holds gives HELD_ELSEWHERE at once, with holder its process number, or 0
// when that cannot be told; with wait the call returns once the lock is taken. Taking a
// lock this process already holds, through another path too, succeeds. A shared lock (for
// the parts of a shard, which never take the same run) is held by many processes at once,
// and by none while an exclusive one is held; where the system has no shared form it is
// exclusive.
LockOutcome LockDirectory(const std::string& directory, bool wait, bool shared,
                          unsigned long& holder, std::string& reason);

// A write to a pipe whose reader has gone fails with an error, instead of ending the tool
// without a word.
void KeepRunningOnClosedPipes();

bool StandardErrorIsTerminal();
std::size_t TerminalColumns();  // of standard error; 80 when it cannot be told

// This program's own file, to find the averaging program beside it.
std::string OwnExecutablePath();

unsigned long ProcessNumber();

}  // namespace toolos
