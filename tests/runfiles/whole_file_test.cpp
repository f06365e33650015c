// Reading a run's file whole: up to its bound and not a byte past it, whether the size is
// known beforehand or only once it has been read.
#include "runfiles/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temporary_directory.h"

namespace {

std::string TooLarge(std::size_t largest) {
  return "larger than " + std::to_string(largest) + " bytes, the most it can hold";
}

TEST(ReadWholeFile, AFileOfTheBoundIsReadAndOneByteMoreIsRefused) {
  test_support::TemporaryDirectory directory;
  // Larger than one read, so that the bound falls inside a later one.
  const std::string bytes(70000, 'x');
  directory.Write("file", bytes);
  std::string content;
  std::string reason;
  EXPECT_TRUE(runfiles::ReadWholeFile(directory / "file", bytes.size(), content, reason));
  EXPECT_EQ(content, bytes);
  EXPECT_FALSE(runfiles::ReadWholeFile(directory / "file", bytes.size() - 1, content, reason));
  EXPECT_EQ(reason, TooLarge(bytes.size() - 1));
  EXPECT_EQ(content, "");
}

// A file whose size the system does not tell beforehand (as in /proc) is bounded as it is
// read.
TEST(ReadWholeFile, AFileWithoutAKnownSizeIsBoundedWhileItIsRead) {
  const std::string path = "/proc/self/cmdline";
  std::ifstream stream(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(stream)), {});
  if (bytes.empty()) GTEST_SKIP() << "no " << path;
  std::string content;
  std::string reason;
  EXPECT_TRUE(runfiles::ReadWholeFile(path, bytes.size(), content, reason)) << reason;
  EXPECT_EQ(content, bytes);
  for (std::size_t largest : {bytes.size() - 1, std::size_t{0}}) {
    EXPECT_FALSE(runfiles::ReadWholeFile(path, largest, content, reason)) << largest;
    EXPECT_EQ(reason, TooLarge(largest));
    EXPECT_EQ(content, "");
  }
}

TEST(ReadWholeFile, OnlyARegularFileIsRead) {
  test_support::TemporaryDirectory directory;
  ASSERT_EQ(mkfifo((directory / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {{directory.Path().string(), "is a directory"},
                        {directory / "pipe", "not a regular file"},
                        {directory / "absent", "No such file or directory"}};
  for (const Case& each : cases) {
    std::string content = "left over";
    std::string reason;
    EXPECT_FALSE(runfiles::ReadWholeFile(each.path, 100, content, reason)) << each.path;
    EXPECT_EQ(reason, each.reason) << each.path;
    EXPECT_EQ(content, "") << each.path;
  }
}

}  // namespace
