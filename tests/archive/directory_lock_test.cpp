// The averaging lock on a directory, taken again by the process that holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temporary_directory.h"
#include "toolos/os.h"

namespace {

TEST(DirectoryLock, TheProcessThatHoldsALockTakesItAgainThroughAnyPath) {
  test_support::TemporaryDirectory directory;
  std::filesystem::create_directory(directory / "runs");
  const std::string paths[] = {directory / "runs", directory / "runs", directory / "runs/."};
  for (const std::string& path : paths) {
    unsigned long holder = 1;
    std::string reason;
    EXPECT_EQ(toolos::LockDirectory(path, false, false, holder, reason),
              toolos::LockOutcome::LOCKED)
        << path << ": " << reason;
    EXPECT_EQ(holder, 0UL) << path;
  }
}

}  // namespace
