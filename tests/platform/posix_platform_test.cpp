// The system's own platform operations on real files, pipes and devices.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_failure.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Install(nullptr);
    directory_ = fs::temp_directory_path() / ("traverse-platform-" + std::to_string(getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  std::string PathOf(const std::string& name) const { return (directory_ / name).string(); }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }
  fs::path directory_;
};

TEST(PosixFailure, EverySystemReasonMapsToItsFailure) {
  // Many of these cannot be provoked in a test (a full quota, the process out of handles),
  // so the table itself is checked.
  struct Case {
    int error;
    const char* name;
    Failure expected;
  };
  const Case cases[] = {
      {ENOENT, "ENOENT", Failure::NO_SUCH_FILE},
      {ENOTDIR, "ENOTDIR", Failure::NO_SUCH_FILE},
      {ELOOP, "ELOOP", Failure::NO_SUCH_FILE},
      {ENAMETOOLONG, "ENAMETOOLONG", Failure::NO_SUCH_FILE},
      {EACCES, "EACCES", Failure::ACCESS_DENIED},
      {EPERM, "EPERM", Failure::ACCESS_DENIED},
      {EROFS, "EROFS", Failure::ACCESS_DENIED},
      {ETXTBSY, "ETXTBSY", Failure::ACCESS_DENIED},
      {EISDIR, "EISDIR", Failure::ACCESS_DENIED},
      {EAGAIN, "EAGAIN", Failure::ACCESS_DENIED},
      {EEXIST, "EEXIST", Failure::FILE_EXISTS},
      {EMFILE, "EMFILE", Failure::NO_FREE_HANDLE},
      {ENFILE, "ENFILE", Failure::NO_FREE_HANDLE},
      {EINVAL, "EINVAL", Failure::INVALID_REQUEST},
      {ENOSPC, "ENOSPC", Failure::NO_SPACE},
      {EDQUOT, "EDQUOT", Failure::NO_SPACE},
      {EFBIG, "EFBIG", Failure::NO_SPACE},
      {EBADF, "EBADF", Failure::READ_ONLY},
      {EIO, "EIO", Failure::OTHER},
      {ENOMEM, "ENOMEM", Failure::OTHER},
      {0, "no error", Failure::OTHER},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(FailureFromErrno(test.error), test.expected) << test.name;
  }
}

TEST_F(PosixPlatformTest, OpenFailuresComeBackWithTheirReasons) {
  WriteFile("exists", "x");
  fs::create_directory(PathOf("dir"));
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    OpenResult result;
    Failure expected;
  };
  const Case cases[] = {
      {"missing file", OpenExisting(PathOf("missing"), OpenMode::READ), Failure::NO_SUCH_FILE},
      {"missing directory", OpenExisting(PathOf("no/file"), OpenMode::READ), Failure::NO_SUCH_FILE},
      {"name with a NUL", OpenExisting(PathOf(std::string("exi\0sts", 7)), OpenMode::READ),
       Failure::NO_SUCH_FILE},
      {"a directory", OpenExisting(PathOf("dir"), OpenMode::READ), Failure::ACCESS_DENIED},
      {"a FIFO for reading and writing", OpenExisting(PathOf("fifo"), OpenMode::READ_WRITE),
       Failure::ACCESS_DENIED},
      {"creating an existing file", CreateNew(PathOf("exists"), OpenMode::READ_WRITE),
       Failure::FILE_EXISTS},
      {"creating in a missing directory", CreateNew(PathOf("no/new"), OpenMode::READ_WRITE),
       Failure::NO_SUCH_FILE},
      {"creating a name with a NUL", CreateNew(PathOf(std::string("new\0x", 5)), OpenMode::WRITE),
       Failure::NO_SUCH_FILE},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.result.failure, test.expected) << test.name;
    EXPECT_EQ(test.result.handle, -1) << test.name;
  }
  // The name is not cut at its NUL into another one.
  EXPECT_FALSE(fs::exists(PathOf("new")));
}

// The descriptors below FIRST_FILE_HANDLE that are free in this process.
std::vector<int> FreeLowDescriptors() {
  std::vector<int> free;
  for (int descriptor = 0; descriptor < FIRST_FILE_HANDLE; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1) free.push_back(descriptor);
  }
  return free;
}

bool ClosedOnExec(Handle handle) { return (fcntl(handle, F_GETFD) & FD_CLOEXEC) != 0; }

TEST_F(PosixPlatformTest, FilesGetHandlesAboveTheStandardStreamsAndDevices) {
  const mode_t mask = umask(0);
  OpenResult created = CreateNew(PathOf("new"), OpenMode::READ_WRITE);
  umask(mask);
  ASSERT_EQ(created.failure, Failure::NONE);
  EXPECT_GE(created.handle, FIRST_FILE_HANDLE);
  EXPECT_TRUE(ClosedOnExec(created.handle));
  EXPECT_EQ(Write(created.handle, "abc\x1a", 4).count, 4U);
  EXPECT_TRUE(IsRegularFile(created.handle));
  EXPECT_FALSE(IsTerminal(created.handle));
  EXPECT_TRUE(MoveBack(created.handle, 1));
  EXPECT_EQ(Write(created.handle, "d", 1).count, 1U);
  Close(created.handle);
  struct stat status {};
  ASSERT_EQ(stat(PathOf("new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644U);  // group and others may read, never write or run

  OpenResult opened = OpenExisting(PathOf("new"), OpenMode::READ);
  ASSERT_EQ(opened.failure, Failure::NONE);
  EXPECT_TRUE(ClosedOnExec(opened.handle));
  char bytes[8] = {};
  TransferResult read = Read(opened.handle, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, read.count), "abcd");
  EXPECT_EQ(Read(opened.handle, bytes, sizeof bytes).count, 0U);
  // A handle opened for reading refuses writing.
  EXPECT_NE(Write(opened.handle, "x", 1).failure, Failure::NONE);
  Close(opened.handle);
}

TEST_F(PosixPlatformTest, ClosingAFileGivesItsDescriptorBack) {
  // The first file handle is FIRST_FILE_HANDLE itself when that descriptor is free.
  ASSERT_EQ(fcntl(FIRST_FILE_HANDLE, F_GETFD), -1) << "descriptor 5 is taken in this process";
  const std::vector<int> freeBefore = FreeLowDescriptors();
  ASSERT_FALSE(freeBefore.empty());
  WriteFile("first", "1");
  WriteFile("second", "2");
  const OpenResult first = OpenExisting(PathOf("first"), OpenMode::READ);
  const OpenResult second = OpenExisting(PathOf("second"), OpenMode::READ);
  // The low descriptor that the system gave each file first is not left behind.
  EXPECT_EQ(FreeLowDescriptors(), freeBefore);
  ASSERT_EQ(first.handle, FIRST_FILE_HANDLE);
  ASSERT_GT(second.handle, FIRST_FILE_HANDLE);
  for (const Handle handle : {first.handle, second.handle}) {
    Close(handle);
    errno = 0;
    EXPECT_EQ(fcntl(handle, F_GETFD), -1) << handle;
    EXPECT_EQ(errno, EBADF) << handle;
  }
  // The standard streams stay open.
  Close(STANDARD_ERROR);
  EXPECT_NE(fcntl(STANDARD_ERROR, F_GETFD), -1);
}

TEST_F(PosixPlatformTest, WhetherAHandleIsARegularFileFollowsWhatItRefersToNow) {
  // The answer for a file just opened comes from its opening; a handle closed and then
  // given to something else must be asked afresh.
  WriteFile("plain", "1");
  const OpenResult plain = OpenExisting(PathOf("plain"), OpenMode::READ);
  ASSERT_EQ(plain.failure, Failure::NONE);
  EXPECT_TRUE(IsRegularFile(plain.handle));
  Close(plain.handle);
  const OpenResult device = OpenExisting(NullDeviceName(), OpenMode::READ_WRITE);
  ASSERT_EQ(device.handle, plain.handle);
  EXPECT_FALSE(IsRegularFile(device.handle));
  Close(device.handle);

  const OpenResult created = CreateNew(PathOf("new"), OpenMode::READ_WRITE);
  ASSERT_EQ(created.failure, Failure::NONE);
  EXPECT_TRUE(IsRegularFile(created.handle));
  Close(created.handle);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(dup2(ends[0], created.handle), created.handle);
  EXPECT_FALSE(IsRegularFile(created.handle));
  close(created.handle);
  close(ends[0]);
  close(ends[1]);
}

TEST_F(PosixPlatformTest, ADescriptorThatIsAlreadyTheFirstFileHandleIsKept) {
  // With every descriptor below FIRST_FILE_HANDLE taken, the system hands out
  // FIRST_FILE_HANDLE itself, and that one is kept as it is.
  ASSERT_EQ(fcntl(FIRST_FILE_HANDLE, F_GETFD), -1) << "descriptor 5 is taken in this process";
  std::vector<int> fillers;
  for (int descriptor = 0; descriptor < FIRST_FILE_HANDLE; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1) fillers.push_back(open("/dev/null", O_RDONLY));
  }
  WriteFile("only", "1");
  const OpenResult opened = OpenExisting(PathOf("only"), OpenMode::READ);
  for (int filler : fillers) close(filler);
  EXPECT_EQ(opened.failure, Failure::NONE);
  EXPECT_EQ(opened.handle, FIRST_FILE_HANDLE);
  EXPECT_TRUE(ClosedOnExec(opened.handle));
  Close(opened.handle);
}

TEST_F(PosixPlatformTest, NoDescriptorLeftAboveTheDevicesIsNoFreeHandle) {
  // Descriptor FIRST_FILE_HANDLE is the last one allowed and is taken: the file opens below
  // it, but cannot move up.
  ASSERT_EQ(fcntl(FIRST_FILE_HANDLE, F_GETFD), -1) << "descriptor 5 is taken in this process";
  const std::vector<int> freeBefore = FreeLowDescriptors();
  ASSERT_FALSE(freeBefore.empty());
  WriteFile("file", "1");
  const int last = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(last, FIRST_FILE_HANDLE), FIRST_FILE_HANDLE);
  close(last);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
  rlimit low = previous;
  low.rlim_cur = FIRST_FILE_HANDLE + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const OpenResult opened = OpenExisting(PathOf("file"), OpenMode::READ);
  setrlimit(RLIMIT_NOFILE, &previous);
  close(FIRST_FILE_HANDLE);
  EXPECT_EQ(opened.failure, Failure::NO_FREE_HANDLE);
  EXPECT_EQ(opened.handle, -1);
  EXPECT_EQ(FreeLowDescriptors(), freeBefore);
}

TEST_F(PosixPlatformTest, DevicesThatWereNeverOpenedRefuseTransfers) {
  char byte = 0;
  EXPECT_EQ(Read(AUXILIARY_DEVICE, &byte, 1).failure, Failure::ACCESS_DENIED);
  EXPECT_EQ(Read(PRINTER, &byte, 1).failure, Failure::ACCESS_DENIED);
  EXPECT_EQ(Write(AUXILIARY_DEVICE, "x", 1).failure, Failure::READ_ONLY);
  EXPECT_EQ(Write(PRINTER, "x", 1).failure, Failure::READ_ONLY);
  // Only those two are devices to open.
  for (Handle handle : {STANDARD_INPUT, STANDARD_OUTPUT, STANDARD_ERROR, FIRST_FILE_HANDLE}) {
    EXPECT_EQ(OpenDevice(handle), Failure::INVALID_REQUEST) << handle;
  }
}

// Runs `other` on a thread of its own while this thread is interrupted every 50 ms by a
// signal whose handler does not restart system calls. The other thread has the signal
// blocked, so that it reaches this one.
class InterruptedSoon {
 public:
  explicit InterruptedSoon(std::function<void()> other) {
    struct sigaction action {};
    action.sa_handler = [](int) { ++signals; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    thread_ = std::thread(std::move(other));
    pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    signals = 0;
    itimerval timer{};
    timer.it_value.tv_usec = 50000;
    timer.it_interval.tv_usec = 50000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  InterruptedSoon(const InterruptedSoon&) = delete;
  InterruptedSoon& operator=(const InterruptedSoon&) = delete;
  ~InterruptedSoon() {
    thread_.join();
    const itimerval stopped{};
    setitimer(ITIMER_REAL, &stopped, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  static inline std::atomic<int> signals = 0;

 private:
  struct sigaction previous_ {};
  std::thread thread_;
};

using namespace std::chrono_literals;

TEST_F(PosixPlatformTest, AReadInterruptedByASignalIsTriedAgain) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Handles below FIRST_FILE_HANDLE are the standard streams and devices.
  const int reader = fcntl(ends[0], F_DUPFD_CLOEXEC, FIRST_FILE_HANDLE);
  char byte = 0;
  TransferResult read;
  {
    InterruptedSoon interruption([&] {
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(write(ends[1], "x", 1), 1);
    });
    read = Read(reader, &byte, 1);
  }
  close(reader);
  close(ends[0]);
  close(ends[1]);
  EXPECT_GT(InterruptedSoon::signals, 0);
  EXPECT_EQ(read.failure, Failure::NONE);
  EXPECT_EQ(read.count, 1U);
  EXPECT_EQ(byte, 'x');
}

TEST_F(PosixPlatformTest, AnOpenInterruptedByASignalIsTriedAgain) {
  // Opening a FIFO for reading waits for its writer.
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  OpenResult opened;
  {
    InterruptedSoon interruption([&] {
      std::this_thread::sleep_for(300ms);
      // Without a reader the open fails at once, so a reader that gave up is not awaited.
      int writer = -1;
      for (auto deadline = std::chrono::steady_clock::now() + 3s;
           writer < 0 && std::chrono::steady_clock::now() < deadline;
           std::this_thread::sleep_for(10ms)) {
        writer = open(PathOf("fifo").c_str(), O_WRONLY | O_NONBLOCK);
      }
      if (writer >= 0) {
        EXPECT_EQ(write(writer, "x", 1), 1);
        close(writer);
      }
    });
    opened = OpenExisting(PathOf("fifo"), OpenMode::READ);
  }
  EXPECT_GT(InterruptedSoon::signals, 0);
  ASSERT_EQ(opened.failure, Failure::NONE);
  char byte = 0;
  EXPECT_EQ(Read(opened.handle, &byte, 1).count, 1U);
  EXPECT_EQ(byte, 'x');
  Close(opened.handle);
}

TEST_F(PosixPlatformTest, AWriteInterruptedByASignalCarriesOnWhereItStopped) {
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The pipe is filled first, so that the write waits with nothing taken when the first
  // signal comes; it then goes on in pieces as the reader makes room.
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  std::size_t filled = 0;
  const std::string block(4096, '-');
  for (ssize_t put; (put = write(ends[1], block.data(), block.size())) > 0;) {
    filled += static_cast<std::size_t>(put);
  }
  fcntl(ends[1], F_SETFL, 0);
  std::string payload(200000, ' ');
  for (std::size_t index = 0; index < payload.size(); ++index) {
    payload[index] = static_cast<char>('a' + index % 23);
  }
  const int writer = fcntl(ends[1], F_DUPFD_CLOEXEC, FIRST_FILE_HANDLE);
  std::string received;
  TransferResult written;
  {
    InterruptedSoon interruption([&] {
      std::this_thread::sleep_for(300ms);
      std::vector<char> piece(65536);
      for (auto deadline = std::chrono::steady_clock::now() + 3s;
           received.size() < filled + payload.size() &&
           std::chrono::steady_clock::now() < deadline;) {
        pollfd ready{ends[0], POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = read(ends[0], piece.data(), piece.size());
        if (got <= 0) break;
        received.append(piece.data(), static_cast<std::size_t>(got));
        // Slowly, so that signals also come while the write has taken part of its bytes.
        std::this_thread::sleep_for(20ms);
      }
      // A write that would go on for ever ends here.
      close(ends[0]);
    });
    written = Write(writer, payload.data(), payload.size());
  }
  close(writer);
  close(ends[1]);
  EXPECT_GT(InterruptedSoon::signals, 0);
  EXPECT_EQ(written.failure, Failure::NONE);
  EXPECT_EQ(written.count, payload.size());
  ASSERT_EQ(received.size(), filled + payload.size());
  EXPECT_TRUE(received.compare(filled, payload.size(), payload) == 0);
}

TEST_F(PosixPlatformTest, WriteFailuresOfFullDevicesAndClosedPipes) {
  OpenResult full = OpenExisting("/dev/full", OpenMode::WRITE);
  if (full.failure == Failure::NONE) {
    TransferResult written = Write(full.handle, "abc", 3);
    EXPECT_EQ(written.failure, Failure::NO_SPACE);
    EXPECT_EQ(written.count, 0U);
    Close(full.handle);
  }
  // A closed pipe is a failed write, not a signal.
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  TransferResult written = Write(ends[1], "abc", 3);
  EXPECT_EQ(written.failure, Failure::READ_ONLY);
  EXPECT_FALSE(MoveBack(ends[1], 1));
  close(ends[1]);
}

std::string Pattern(std::size_t count) {
  std::string bytes;
  for (std::size_t index = 0; index < count; ++index) {
    bytes.push_back(static_cast<char>(index * 7 + index / 251));
  }
  return bytes;
}

TEST_F(PosixPlatformTest, AMappingHoldsTheFilesBytesFromAnyOffset) {
  const std::string bytes = Pattern(20000);
  WriteFile("mapped", bytes);
  const OpenResult opened = OpenExisting(PathOf("mapped"), OpenMode::READ);
  ASSERT_EQ(opened.failure, Failure::NONE);
  EXPECT_EQ(FileLength(opened.handle), 20000U);
  const MappedBytes mapping = MapForReading(opened.handle, 5000, 12000);
  ASSERT_NE(mapping.bytes, nullptr);
  ASSERT_EQ(mapping.count, 12000U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.bytes), mapping.count),
            bytes.substr(5000, 12000));
  Unmap(mapping);
  // Reading goes on from any offset, whatever was mapped.
  ASSERT_TRUE(MoveTo(opened.handle, 7001));
  char read[10];
  ASSERT_EQ(Read(opened.handle, read, sizeof read).count, sizeof read);
  EXPECT_EQ(std::string(read, sizeof read), bytes.substr(7001, sizeof read));
  Close(opened.handle);
}

// The sanitizers handle a bus error themselves, with a report of their own.
bool HasSanitizerHandlers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

struct Touch {
  const unsigned char* byte;
  unsigned char seen = 0xFF;
  bool finished = false;
};

void TouchByte(void* context) {
  auto& touch = *static_cast<Touch*>(context);
  touch.seen = *static_cast<const volatile unsigned char*>(touch.byte);
  touch.finished = true;
}

TEST_F(PosixPlatformTest, AFaultOnAMappingOfAShrunkFileEndsOnlyTheGuardedWork) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  WriteFile("shrinks", Pattern(3 * page));
  const OpenResult opened = OpenExisting(PathOf("shrinks"), OpenMode::READ);
  ASSERT_EQ(opened.failure, Failure::NONE);
  const MappedBytes mapping = MapForReading(opened.handle, 0, 3 * page);
  ASSERT_NE(mapping.bytes, nullptr);

  Touch whole{mapping.bytes + 2 * page + 5};
  EXPECT_TRUE(RunGuarded(TouchByte, &whole));
  EXPECT_TRUE(whole.finished);
  EXPECT_EQ(whole.seen, static_cast<unsigned char>(Pattern(3 * page)[2 * page + 5]));

  fs::resize_file(PathOf("shrinks"), 100);
  // The rest of the last page reads as zeros; the pages beyond fault, every time.
  Touch tail{mapping.bytes + 200};
  EXPECT_TRUE(RunGuarded(TouchByte, &tail));
  EXPECT_EQ(tail.seen, 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    Touch beyond{mapping.bytes + 2 * page};
    EXPECT_FALSE(RunGuarded(TouchByte, &beyond));
    EXPECT_FALSE(beyond.finished);
  }
  // Outside guarded work the same fault ends the process, as it would without any guard.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Touch outside{mapping.bytes + 2 * page};
    TouchByte(&outside);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fault went unnoticed";
  if (!HasSanitizerHandlers()) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) << status;
  }
  Unmap(mapping);
  Close(opened.handle);
}

}  // namespace
}  // namespace platform
