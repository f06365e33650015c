// The system's own platform operations on real files, pipes and devices.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.result.failure, test.expected) << test.name;
    EXPECT_EQ(test.result.handle, -1) << test.name;
  }
}

TEST_F(PosixPlatformTest, FilesGetHandlesAboveTheStandardStreamsAndDevices) {
  OpenResult created = CreateNew(PathOf("new"), OpenMode::READ_WRITE);
  ASSERT_EQ(created.failure, Failure::NONE);
  EXPECT_GE(created.handle, FIRST_FILE_HANDLE);
  EXPECT_EQ(Write(created.handle, "abc\x1a", 4).count, 4U);
  EXPECT_TRUE(IsRegularFile(created.handle));
  EXPECT_FALSE(IsTerminal(created.handle));
  EXPECT_TRUE(MoveBack(created.handle, 1));
  EXPECT_EQ(Write(created.handle, "d", 1).count, 1U);
  Close(created.handle);
  struct stat status {};
  ASSERT_EQ(stat(PathOf("new").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0033, 0U);  // group and others may read, never write or run

  OpenResult opened = OpenExisting(PathOf("new"), OpenMode::READ);
  ASSERT_EQ(opened.failure, Failure::NONE);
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
  WriteFile("first", "1");
  WriteFile("second", "2");
  const OpenResult first = OpenExisting(PathOf("first"), OpenMode::READ);
  const OpenResult second = OpenExisting(PathOf("second"), OpenMode::READ);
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
  Close(opened.handle);
}

TEST_F(PosixPlatformTest, AReadInterruptedByASignalIsTriedAgain) {
  // A handler installed without SA_RESTART makes the blocked read fail with EINTR; the
  // writer's thread has the signal blocked, so that it reaches the reading thread.
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(write(ends[1], "x", 1), 1);
  });
  pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
  itimerval timer{};
  timer.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &timer, nullptr);
  // Handles below FIRST_FILE_HANDLE are the standard streams and devices.
  const int reader = fcntl(ends[0], F_DUPFD_CLOEXEC, FIRST_FILE_HANDLE);
  char byte = 0;
  const TransferResult read = Read(reader, &byte, 1);
  writer.join();
  sigaction(SIGALRM, &previous, nullptr);
  close(reader);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(read.failure, Failure::NONE);
  EXPECT_EQ(read.count, 1U);
  EXPECT_EQ(byte, 'x');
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

}  // namespace
}  // namespace platform
