// The tools' OS seam on POSIX, on real files and real children: new files never go through
// a name that stands, a result name is never replaced unless asked, children end with their
// own status, signal, time limit and standard error, and the small questions answer truly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temporary_directory.h"
#include "toolos/atomic_file.h"
#include "toolos/os.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test_support::TemporaryDirectory;

// Follows links, and the mask keeps the permission, set-id and sticky bits but drops the file
// type. When stat fails, the failure is recorded and the zeroed structure gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(NewFile, IsCreatedOnlyWhereNoNameStandsAndGetsTheUsualPermissions) {
  TemporaryDirectory directory;
  const std::string path = directory / "new";
  std::string reason;
  // A fixed mask makes the expected mode independent of the environment: 0666 without the bits of
  // 027 is 0640. The mask belongs to the whole process, so it is put back before anything else is
  // checked.
  const mode_t mask = umask(027);
  EXPECT_EQ(toolos::WriteNewFile(path, "some text", reason), toolos::NewFileOutcome::WRITTEN);
  umask(mask);
  EXPECT_EQ(directory.Read("new"), "some text");
  EXPECT_EQ(ModeOf(path), 0640U);

  // A file, or a symbolic link even when it leads nowhere, is left as it is.
  fs::create_symlink(directory / "nowhere", directory / "dangling");
  for (const char* name : {"new", "dangling"}) {
    EXPECT_EQ(toolos::WriteNewFile(directory / name, "other", reason),
              toolos::NewFileOutcome::EXISTS)
        << name;
  }
  EXPECT_EQ(directory.Read("new"), "some text");
  // A write that followed the dangling link would have created its target, so the absent target
  // shows that the link was not followed.
  EXPECT_FALSE(directory.Exists("nowhere"));

  EXPECT_EQ(toolos::WriteNewFile(directory / "missing/new", "text", reason),
            toolos::NewFileOutcome::FAILED);
  EXPECT_EQ(reason, "No such file or directory");
}

TEST(LinkWithoutReplacing, GivesANewNameAndNeverTakesAnExistingOne) {
  TemporaryDirectory directory;
  directory.Write("from", "new");
  directory.Write("taken", "old");
  std::string reason;
  // The two files hold different texts, so reading "taken" afterwards tells a refusal from a
  // silent replacement.
  EXPECT_EQ(toolos::LinkWithoutReplacing(directory / "from", directory / "taken", reason),
            toolos::LinkOutcome::EXISTS);
  EXPECT_EQ(directory.Read("taken"), "old");
  EXPECT_EQ(toolos::LinkWithoutReplacing(directory / "from", directory / "to", reason),
            toolos::LinkOutcome::LINKED);
  EXPECT_EQ(directory.Read("to"), "new");
  EXPECT_EQ(toolos::LinkWithoutReplacing(directory / "absent", directory / "other", reason),
            toolos::LinkOutcome::FAILED);
  EXPECT_EQ(reason, "No such file or directory");
}

TEST(AtomicFile, LeavesOnlyTheResultAndNeverReplacesUnlessAsked) {
  TemporaryDirectory directory;
  const std::string path = directory / "result.csv";
  toolos::FileOutcome first = toolos::WriteFileAtomically(path, "one", false);
  ASSERT_TRUE(first.ok) << first.reason;
  // Names lists everything in the directory, so equality with this one name also proves that no
  // temporary file was left beside the result.
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"result.csv"});

  toolos::FileOutcome again = toolos::WriteFileAtomically(path, "two", false);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.reason, toolos::TARGET_EXISTS_REASON);
  EXPECT_EQ(directory.Read("result.csv"), "one");

  toolos::FileOutcome replaced = toolos::WriteFileAtomically(path, "three", true);
  ASSERT_TRUE(replaced.ok) << replaced.reason;
  EXPECT_EQ(directory.Read("result.csv"), "three");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"result.csv"});
}

TEST(AtomicFile, ADanglingLinkIsTakenAndReplacedOnlyItself) {
  TemporaryDirectory directory;
  fs::create_symlink(directory / "target", directory / "link");
  // The question is about the name itself and not what it leads to: the link is taken although its
  // target is absent, and the target's own name is still free.
  EXPECT_TRUE(toolos::NameIsTaken(directory / "link"));
  EXPECT_FALSE(toolos::NameIsTaken(directory / "target"));
  toolos::FileOutcome kept = toolos::WriteFileAtomically(directory / "link", "text", false);
  EXPECT_FALSE(kept.ok);
  EXPECT_EQ(kept.reason, toolos::TARGET_EXISTS_REASON);
  // Replacing must put a regular file where the link stood. Had the write gone through the link,
  // "link" would still be a link and "target" would exist.
  toolos::FileOutcome replaced = toolos::WriteFileAtomically(directory / "link", "text", true);
  ASSERT_TRUE(replaced.ok) << replaced.reason;
  EXPECT_FALSE(fs::is_symlink(directory / "link"));
  EXPECT_FALSE(directory.Exists("target"));
  EXPECT_EQ(directory.Read("link"), "text");
}

TEST(AtomicFile, FailuresSayWhyAndLeaveNothingBehind) {
  TemporaryDirectory directory;
  // An empty name is an error for WriteFileAtomically, whereas WriteOutput takes it as standard
  // output, as a later test uses it.
  toolos::FileOutcome empty = toolos::WriteFileAtomically("", "text", false);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.reason, "No such file or directory");
  // Permission to replace does not extend to making missing parent directories.
  toolos::FileOutcome missing = toolos::WriteFileAtomically(directory / "no/file", "text", true);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.reason, "No such file or directory");
  // A directory of that name cannot be replaced by the file, and the temporary file goes.
  fs::create_directory(directory / "dir");
  toolos::FileOutcome onDirectory = toolos::WriteFileAtomically(directory / "dir", "text", true);
  EXPECT_FALSE(onDirectory.ok);
  EXPECT_EQ(onDirectory.reason, "Is a directory");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"dir"});
}

// A write that fails once the temporary file exists (here: past the file size limit) takes
// the temporary file away with it.
TEST(AtomicFile, AWriteThatFailsHalfwayLeavesNothingBehind) {
  TemporaryDirectory directory;
  // The statement runs in a process of its own, so the size limit and the ignored signal do not
  // reach the other tests. Left at its default, SIGXFSZ would kill the process at the limit;
  // ignored, it lets the write fail with an error instead. The text has 20 bytes against a limit
  // of 4, so the file can be created but not filled.
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 4;
        setrlimit(RLIMIT_FSIZE, &limit);
        toolos::FileOutcome outcome =
            toolos::WriteFileAtomically(directory / "result", "more than four bytes", false);
        std::exit(!outcome.ok && outcome.reason == "File too large" &&
                          fs::is_empty(directory.Path())
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(AtomicFile, StandardOutputThatCannotTakeTheTextIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full opens normally and refuses the bytes only when they are written out. Four characters
  // fit in the stream's buffer, so the error shows only if the output is flushed before the
  // outcome is given. Exit status 2 means the redirection failed, 1 a wrong outcome.
  EXPECT_EXIT(
      {
        if (std::freopen("/dev/full", "w", stdout) == nullptr) std::exit(2);
        toolos::FileOutcome outcome = toolos::WriteOutput("", "text", false);
        std::exit(!outcome.ok && outcome.reason == "No space left on device" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Sync, FlushesFilesAndDirectoriesButNeverThroughALink) {
  TemporaryDirectory directory;
  directory.Write("file", "text");
  // The link leads to a file that has just been synced without trouble, so the refusal below can
  // only come from the link itself.
  fs::create_symlink(directory / "file", directory / "link");
  std::string reason;
  EXPECT_TRUE(toolos::SyncFile(directory / "file", reason)) << reason;
  EXPECT_TRUE(toolos::SyncDirectory(directory.Path().string(), reason)) << reason;
  EXPECT_FALSE(toolos::SyncFile(directory / "link", reason));
  // This is the system's text for ELOOP, which opening a symbolic link with O_NOFOLLOW gives.
  EXPECT_EQ(reason, "Too many levels of symbolic links");
  EXPECT_FALSE(toolos::SyncDirectory(directory / "file", reason));
  EXPECT_EQ(reason, "Not a directory");
  EXPECT_FALSE(toolos::SyncFile(directory / "absent", reason));
  EXPECT_EQ(reason, "No such file or directory");
}

TEST(FileIdentity, TellsFilesApartAndKnowsOneFileByEveryName) {
  TemporaryDirectory directory;
  // Both files hold the same byte, so an identity drawn from size or contents would take them for
  // one file.
  directory.Write("a", "x");
  directory.Write("b", "x");
  fs::create_hard_link(directory / "a", directory / "hard");
  fs::create_symlink(directory / "a", directory / "soft");
  const auto a = toolos::IdentityOf(directory / "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_NE(a, toolos::IdentityOf(directory / "b"));
  EXPECT_EQ(a, toolos::IdentityOf(directory / "hard"));
  // Unlike SyncFile, IdentityOf follows a symbolic link to the file behind it.
  EXPECT_EQ(a, toolos::IdentityOf(directory / "soft"));
  EXPECT_FALSE(toolos::IdentityOf(directory / "absent").has_value());
}

TEST(ListDirectory, GivesEveryNameWithTheKindTheListingTellsAndWhyItCannot) {
  TemporaryDirectory directory;
  directory.Write("plain", "x");
  fs::create_directory(directory.Path() / "folder");
  // A relative target is resolved from the link's own directory, so "link" leads to the plain file
  // and "dangling" to nothing. Both are expected as links, which shows that the listing does not
  // follow them.
  fs::create_symlink("plain", directory.Path() / "link");
  fs::create_symlink("nowhere", directory.Path() / "dangling");
  ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
  std::vector<toolos::ListedName> names;
  // The result is an error code, which converts to false on success.
  ASSERT_FALSE(toolos::ListDirectory(directory.Path().string(), names));
  std::map<std::string, toolos::EntryKind> kinds;
  for (const toolos::ListedName& listed : names) kinds[listed.name] = listed.kind;
  // The map merges equal names, so equal sizes prove that no name was listed twice. The comparison
  // below would also catch "." and ".." if they were listed.
  EXPECT_EQ(names.size(), kinds.size());
  using Kind = toolos::EntryKind;
  // A file system whose listing tells no kinds says UNKNOWN for every name; this one tells.
  EXPECT_EQ(kinds, (std::map<std::string, Kind>{{"dangling", Kind::SYMBOLIC_LINK},
                                                {"fifo", Kind::OTHER},
                                                {"folder", Kind::DIRECTORY},
                                                {"link", Kind::SYMBOLIC_LINK},
                                                {"plain", Kind::REGULAR}}));

  std::error_code error = toolos::ListDirectory(directory / "absent", names);
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  // The vector still held the five names of the first listing, so a failed call has to clear it.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(toolos::ListDirectory(directory / "plain", names), std::errc::not_a_directory);
}

TEST(ProcessIsGone, OnlyForANumberNoProcessHas) {
  EXPECT_FALSE(toolos::ProcessIsGone(toolos::ProcessNumber()));
  EXPECT_EQ(toolos::ProcessNumber(), static_cast<unsigned long>(getpid()));
  // 0 names a process group, and process 1 is there but not ours to signal.
  EXPECT_FALSE(toolos::ProcessIsGone(0));
  if (getuid() != 0) {
    EXPECT_FALSE(toolos::ProcessIsGone(1));
  }
  // This number does not fit a 32-bit process number; cut down to 32 bits it would become 0. Such
  // a number is expected to count as not gone.
  EXPECT_FALSE(toolos::ProcessIsGone(1UL << 40));
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // An ended child keeps its number until its parent has waited for it, so the question may be
  // asked only after this call.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(toolos::ProcessIsGone(static_cast<unsigned long>(child)));
}

TEST(ScratchDirectory, IsMadeUnderTmpdirOrTmpAndIsAbsolute) {
  TemporaryDirectory directory;
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because the setenv calls below may invalidate the pointer from getenv.
  // Later the pointer serves only to tell an unset variable from an empty one.
  const std::string restore = saved != nullptr ? saved : "";
  struct Case {
    const char* tmpdir;
    std::string parent;
  };
  const std::string here = fs::current_path().string();
  fs::create_directory(directory / "rel");
  // The directory as seen from the current one, possibly with leading ".." parts. The expected
  // parent is the current directory with this text appended, since the comparison below is textual
  // and does not resolve those parts.
  const std::string relative = fs::relative(directory / "rel", here).string();
  // An empty TMPDIR counts like an unset one and gives /tmp. The pointers in the table stay valid
  // because the directory and the relative text outlive the loop.
  const Case cases[] = {{directory.Path().c_str(), directory.Path().string()},
                        {"", "/tmp"},
                        {relative.c_str(), here + "/" + relative}};
  for (const Case& each : cases) {
    setenv("TMPDIR", each.tmpdir, 1);
    std::string reason;
    const std::string made = toolos::MakeScratchDirectory("mine-", reason);
    ASSERT_FALSE(made.empty()) << each.tmpdir << ": " << reason;
    EXPECT_EQ(fs::path(made).parent_path().string(), each.parent) << each.tmpdir;
    EXPECT_TRUE(fs::path(made).filename().string().starts_with("mine-")) << made;
    EXPECT_TRUE(fs::is_directory(made));
    // The case under /tmp lies outside the temporary directory, so its destructor would not take
    // this one away.
    fs::remove(made);
  }
  // A TMPDIR that does not exist is reported with its name and is not created.
  setenv("TMPDIR", (directory / "absent").c_str(), 1);
  std::string reason;
  EXPECT_EQ(toolos::MakeScratchDirectory("mine-", reason), "");
  EXPECT_EQ(reason,
            "cannot make a directory in " + directory / "absent" + ": No such file or directory");
  if (saved != nullptr) {
    setenv("TMPDIR", restore.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(OwnExecutable, IsThisTestProgram) {
  EXPECT_EQ(toolos::OwnExecutablePath(), fs::read_symlink("/proc/self/exe").string());
}

// Standard error alone decides: a terminal there gives its width, anything else 80 columns.
TEST(Terminal, IsStandardErrorWithItsWidth) {
  // A pseudo-terminal stands in for a real one, and standard output always gets the opposite kind
  // of file, so an answer taken from standard output would be wrong in both halves. The width of
  // 123 differs from the fallback of 80 and so cannot come from it. Exit status 2 means the
  // terminal could not be set up.
  EXPECT_EXIT(
      {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::exit(2);
        int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        winsize size{};
        size.ws_col = 123;
        size.ws_row = 40;
        if (terminal < 0 || ioctl(terminal, TIOCSWINSZ, &size) != 0) std::exit(2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(terminal, STDERR_FILENO);
        const bool onTerminal =
            toolos::StandardErrorIsTerminal() && toolos::TerminalColumns() == 123;
        dup2(terminal, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const bool offTerminal =
            !toolos::StandardErrorIsTerminal() && toolos::TerminalColumns() == 80;
        std::exit(onTerminal && offTerminal ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// An exclusive lock shuts out every other process; shared ones only shut out exclusive ones.
TEST(DirectoryLock, OtherProcessesAreShutOutAsTheirKindsSay) {
  struct Case {
    bool holderShared;
    bool shared;
    toolos::LockOutcome outcome;
  };
  // Only two shared locks go together; each other pairing is refused while the holder lives.
  const Case cases[] = {{false, false, toolos::LockOutcome::HELD_ELSEWHERE},
                        {true, true, toolos::LockOutcome::LOCKED},
                        {true, false, toolos::LockOutcome::HELD_ELSEWHERE},
                        {false, true, toolos::LockOutcome::HELD_ELSEWHERE}};
  for (const Case& each : cases) {
    // A new directory for each case keeps a lock taken in one from meeting the next.
    TemporaryDirectory directory;
    // Two pipes set the order: the holder reports on "ready" once it has tried the lock, then
    // blocks on "release" until a byte tells it to end.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      unsigned long other = 0;
      std::string reason;
      char byte = toolos::LockDirectory(directory.Path().string(), false, each.holderShared, other,
                                        reason) == toolos::LockOutcome::LOCKED
                      ? 'y'
                      : 'n';
      // The holder keeps its lock while it waits in this read. It leaves by _exit, which skips the
      // destructors; otherwise its copy of the temporary directory object could remove the
      // directory under the parent.
      if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
    char byte = 0;
    // Waiting for the report ensures that the lock is held before this process tries for it.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    unsigned long seen = 0;
    std::string reason;
    EXPECT_EQ(toolos::LockDirectory(directory.Path().string(), false, each.shared, seen, reason),
              each.outcome)
        << each.holderShared << each.shared;
    if (each.outcome == toolos::LockOutcome::HELD_ELSEWHERE) {
      // A refused caller also learns the process number of the holder.
      EXPECT_EQ(seen, static_cast<unsigned long>(holder)) << each.holderShared << each.shared;
      // With wait the call returns once the holder has gone.
      const auto start = std::chrono::steady_clock::now();
      // The release must come from a third process, because this one is blocked in LockDirectory.
      // The byte is sent after 300 ms, so a wait of at least 250 ms shows that the call did not
      // return early.
      pid_t releaser = fork();
      if (releaser == 0) {
        usleep(300000);
        _exit(write(release[1], "x", 1) == 1 ? 0 : 1);
      }
      EXPECT_EQ(toolos::LockDirectory(directory.Path().string(), true, each.shared, seen, reason),
                toolos::LockOutcome::LOCKED);
      EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(250));
      waitpid(releaser, nullptr, 0);
    } else {
      // Nothing waits in the case of two shared locks, so the holder is released directly.
      ASSERT_EQ(write(release[1], "x", 1), 1);
    }
    waitpid(holder, nullptr, 0);
    for (int end : {ready[0], ready[1], release[0], release[1]}) close(end);
  }
}

// Starts one shell script under tag 7 and waits for its end. Without an end within 20 seconds the
// failure is recorded and a default value returned, so a hanging child cannot hang the test run.
toolos::ChildEnd RunChild(const std::string& script, const std::string& input = "",
                          milliseconds limit = milliseconds(0)) {
  // As the tool runs them: interruptions blocked, closed pipes ignored.
  toolos::CatchInterruptions();
  // The fields are the program, its arguments, its working directory, the text for its standard
  // input and its time limit.
  toolos::ChildCommand command{"/bin/sh", {"-c", script}, "/", input, limit};
  toolos::StartChild(command, 7);
  std::optional<toolos::ChildEnd> end = toolos::WaitForChild(milliseconds(20000));
  EXPECT_TRUE(end.has_value()) << script;
  return end.value_or(toolos::ChildEnd{});
}

TEST(Children, EndWithTheirOwnStatusSignalAndStandardError) {
  // The status is the exit code when "exited" is true and the signal number otherwise.
  struct Case {
    const char* script;
    bool exited;
    int status;
    const char* errorOutput;
  };
  // In the scripts $$ is the shell's own number, so the signal ends the child itself. The line
  // written to standard output must not appear in the error output. Were SIGPIPE still ignored in
  // the child, the last script would go on and exit with 5.
  const Case cases[] = {
      {"exit 3", true, 3, ""},
      {"echo out; echo err >&2; exit 0", true, 0, "err\n"},
      {"kill -TERM $$", false, SIGTERM, ""},
      {"read line; echo \"$line\" >&2", true, 0, "answer\n"},
      {"pwd >&2", true, 0, "/\n"},
      // What this process blocks or ignores is not passed on.
      {"kill -PIPE $$; exit 5", false, SIGPIPE, ""},
  };
  for (const Case& each : cases) {
    // Each script is given the input, though only one reads it; leaving it unread must not change
    // how a child ends.
    toolos::ChildEnd end = RunChild(each.script, "answer\n");
    EXPECT_EQ(end.tag, 7U) << each.script;
    EXPECT_TRUE(end.started) << each.script;
    EXPECT_EQ(end.exited, each.exited) << each.script;
    EXPECT_EQ(end.status, each.status) << each.script;
    EXPECT_FALSE(end.timedOut) << each.script;
    EXPECT_EQ(end.errorOutput, each.errorOutput) << each.script;
  }
}

TEST(Children, StandardErrorIsKeptUpToItsLimit) {
  // The child writes 100000 bytes, of which the first 65536 are kept. The rest must still be
  // drained: if reading stopped with the pipe open, the writer would block and never end.
  toolos::ChildEnd end = RunChild("head -c 100000 /dev/zero | tr '\\0' x >&2");
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.errorOutput, std::string(1 << 16, 'x'));
}

TEST(Children, OnePastItsTimeLimitIsKilledAndSaysSo) {
  const auto start = std::chrono::steady_clock::now();
  // With exec the sleep takes the shell's place, so the kill hits it directly and no grandchild
  // keeps the error pipe open for 30 seconds. What was written before the kill is still delivered.
  toolos::ChildEnd end = RunChild("echo begun >&2; exec sleep 30", "", milliseconds(300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(end.timedOut);
  EXPECT_FALSE(end.exited);
  EXPECT_EQ(end.status, SIGKILL);
  EXPECT_EQ(end.errorOutput, "begun\n");
  // A limit of 0 is none.
  EXPECT_FALSE(RunChild("sleep 0.5").timedOut);
}

TEST(Children, OneThatCannotStartIsReportedWithItsReason) {
  struct Case {
    toolos::ChildCommand command;
    const char* reason;
  };
  // In the second case the program exists but the working directory does not; the message still
  // names the program.
  const Case cases[] = {
      {{"/nonexistent/program", {}, "/", "", milliseconds(0)},
       "cannot start /nonexistent/program: No such file or directory"},
      {{"/bin/sh", {"-c", "true"}, "/nonexistent", "", milliseconds(0)},
       "cannot start /bin/sh: No such file or directory"},
  };
  for (const Case& each : cases) {
    toolos::StartChild(each.command, 9);
    std::optional<toolos::ChildEnd> end = toolos::WaitForChild(milliseconds(5000));
    ASSERT_TRUE(end.has_value()) << each.reason;
    EXPECT_EQ(end->tag, 9U);
    EXPECT_FALSE(end->started);
    EXPECT_EQ(end->errorOutput, each.reason);
  }
  // Each end is handed over once, so after both cases nothing is left and the wait runs out.
  EXPECT_FALSE(toolos::WaitForChild(milliseconds(10)).has_value());
}

// Children started while another runs are started on a thread of their own: each still
// ends with its own status and output, or is reported with its reason, and lives as long
// as it needs.
TEST(Children, ThoseStartedBesideARunningOneEndAsTheirOwn) {
  toolos::CatchInterruptions();
  // This child sleeps for a second so that it is still running while the other three are started.
  toolos::StartChild({"/bin/sh", {"-c", "sleep 1; exit 3"}, "/", "", milliseconds(0)}, 1);
  toolos::StartChild({"/nonexistent/program", {}, "/", "", milliseconds(0)}, 2);
  toolos::StartChild({"/bin/sh",
                      {"-c", "read a; sleep 0.5; echo $a >&2; exit 4"},
                      "/",
                      "beside\n",
                      milliseconds(0)},
                     3);
  toolos::StartChild({"/bin/sh", {"-c", "true"}, "/nonexistent", "", milliseconds(0)}, 4);
  std::map<std::size_t, toolos::ChildEnd> ends;
  for (int i = 0; i < 4; ++i) {
    std::optional<toolos::ChildEnd> end = toolos::WaitForChild(milliseconds(20000));
    ASSERT_TRUE(end.has_value());
    // Ends may come in any order, so they are filed by tag and compared afterwards.
    ends[end->tag] = *end;
  }
  EXPECT_FALSE(toolos::WaitForChild(milliseconds(10)).has_value());
  // Four entries prove that no tag came twice. This has to be checked before the lookups below,
  // since indexing a map adds missing entries.
  ASSERT_EQ(ends.size(), 4U);
  EXPECT_TRUE(ends[1].started && ends[1].exited);
  EXPECT_EQ(ends[1].status, 3);
  EXPECT_FALSE(ends[2].started);
  EXPECT_EQ(ends[2].errorOutput, "cannot start /nonexistent/program: No such file or directory");
  EXPECT_TRUE(ends[3].started && ends[3].exited);
  EXPECT_EQ(ends[3].status, 4);
  EXPECT_EQ(ends[3].errorOutput, "beside\n");
  EXPECT_FALSE(ends[4].started);
  EXPECT_EQ(ends[4].errorOutput, "cannot start /bin/sh: No such file or directory");
}

TEST(Children, OnlyTheSeamsOwnChildrenAreReported) {
  // This child is forked directly and not through StartChild. The pause lets it end first, so a
  // seam that collected just any ended child would meet it before its own.
  pid_t stranger = fork();
  if (stranger == 0) _exit(0);
  ASSERT_GT(stranger, 0);
  usleep(100000);
  toolos::ChildEnd end = RunChild("exit 4");
  EXPECT_EQ(end.tag, 7U);
  EXPECT_EQ(end.status, 4);
  EXPECT_FALSE(toolos::WaitForChild(milliseconds(100)).has_value());
}

// A tool started with its standard output and error closed still hands its children
// their own pipe for standard error.
TEST(Children, GetTheirStandardErrorWhenTheToolHasNone) {
  // New descriptors take the lowest free numbers, so with 1 and 2 closed the pipe for the child
  // may itself land on one of them, just where the child's own output has to go.
  EXPECT_EXIT(
      {
        RunChild("true");
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        toolos::ChildEnd end = RunChild("echo err >&2");
        std::exit(end.exited && end.errorOutput == "err\n" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Children, KillChildrenEndsThemAllAndForgetsTheEnded) {
  toolos::CatchInterruptions();
  toolos::ChildCommand slow{"/bin/sh", {"-c", "exec sleep 30"}, "/", "", milliseconds(0)};
  toolos::ChildCommand quick{"/bin/sh", {"-c", "exit 0"}, "/", "", milliseconds(0)};
  toolos::StartChild(slow, 1);
  toolos::StartChild(quick, 2);
  toolos::StartChild(quick, 3);
  // Gives both quick children time to end while the slow one still sleeps.
  usleep(300000);
  // Both quick ones are reaped at once; one is handed over, the other waits its turn.
  std::optional<toolos::ChildEnd> first = toolos::WaitForChild(milliseconds(20000));
  ASSERT_TRUE(first.has_value());
  // Either quick child may come first; only the sleeping one cannot.
  EXPECT_NE(first->tag, 1U);
  const auto start = std::chrono::steady_clock::now();
  toolos::KillChildren();
  // The sleep would last 30 seconds, so returning within 10 shows that it was killed and not
  // waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Neither the killed child nor the quick one whose end was not yet collected may turn up
  // afterwards.
  EXPECT_FALSE(toolos::WaitForChild(milliseconds(100)).has_value());
}

// The first interruption decides the status; a waiting caller is let go at once.
TEST(Interruptions, TheFirstOneGivesTheStatusAndEndsTheWait) {
  // The status is 128 plus the signal number: SIGTERM is 15, giving 143, and the later SIGINT must
  // not turn it into 130. The child that cannot start has its end ready at once, yet the wait must
  // return nothing because an interruption came first.
  EXPECT_EXIT(
      {
        toolos::CatchInterruptions();
        // Blocked, so that none breaks off a system call outside the wait.
        sigset_t blocked;
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        if (sigismember(&blocked, SIGINT) != 1 || sigismember(&blocked, SIGTERM) != 1) {
          // Status 2 marks signals that were not blocked, apart from the 1 of a wrong result.
          std::exit(2);
        }
        raise(SIGTERM);
        const int first = toolos::InterruptionExitStatus();
        raise(SIGINT);
        const int second = toolos::InterruptionExitStatus();
        // Not even a child that has ended already is handed over.
        toolos::StartChild({"/nonexistent", {}, "/", "", milliseconds(0)}, 2);
        toolos::StartChild({"/bin/sh", {"-c", "exec sleep 30"}, "/", "", milliseconds(0)}, 1);
        const bool waited = toolos::WaitForChild(milliseconds(20000)).has_value();
        toolos::KillChildren();
        std::exit(first == 143 && second == 143 && !waited ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
