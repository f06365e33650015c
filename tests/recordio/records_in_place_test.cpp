// Records taken in place from real files that the system maps, shortened before and while
// a window is mapped: the records, the end of the file and its report are those of reading
// it, and a fault on the mapping never ends the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "recordio/recordio.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temporary_directory.h"

namespace recordio {
namespace {

constexpr std::size_t RECORD = 2048;
constexpr std::size_t GROUP_RECORDS = 5;
constexpr std::size_t GROUP = GROUP_RECORDS * RECORD;
constexpr std::size_t WINDOW = 32 * GROUP;  // the groups of one window of the mapping

// Record n (from 0) holds n * 1000 + j in element j.
std::string NumberedRecords(std::size_t count) {
  std::string bytes;
  for (std::size_t record = 0; record < count; ++record) {
    for (std::size_t element = 0; element < RECORD / 4; ++element) {
      const auto value = static_cast<std::uint32_t>(record * 1000 + element);
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(value >> shift));
    }
  }
  return bytes;
}

// The system's operations, except that the end of the process comes back to the test and
// the standard streams are kept here.
std::string streams;
void KeptEndProcess(int status) { throw fake::ProcessExit{status}; }
platform::TransferResult KeptWrite(platform::Handle handle, const void* source, std::size_t count) {
  if (handle >= platform::FIRST_FILE_HANDLE) {
    return platform::SystemOperations().write(handle, source, count);
  }
  streams.append(static_cast<const char*>(source), count);
  return {count, platform::Failure::NONE};
}

struct Taking {
  // Room for the whole file, made beforehand: work that a fault may cut short allocates
  // nothing.
  std::string taken;
  std::size_t filled = 0;
  int windows = 0;
  std::function<void(int window)> during;  // runs as each window is visited, before its bytes
};

void Collect(void* context, const unsigned char* groups, std::size_t count) {
  auto& taking = *static_cast<Taking*>(context);
  if (taking.during) taking.during(++taking.windows);
  std::memcpy(taking.taken.data() + taking.filled, groups, count * GROUP);
  taking.filled += count * GROUP;
}

class RecordsInPlaceOnTheSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    operations_ = platform::SystemOperations();
    operations_.endProcess = KeptEndProcess;
    operations_.write = KeptWrite;
    platform::Install(&operations_);
    ResetRecordIo();
    streams.clear();
  }
  void TearDown() override {
    ResetRecordIo();
    platform::Install(nullptr);
  }
  platform::Operations operations_{};
};

TEST_F(RecordsInPlaceOnTheSystem, AFileShortenedWhileMappedIsReadOnWhereTheWholeWindowsEnd) {
  struct Case {
    const char* name;
    int window;          // the file is shortened before this window is taken (from 1)
    bool whileVisited;   // or as it is visited, before its bytes are touched
    std::size_t length;  // to this length
    std::size_t readFrom;
  };
  const Case cases[] = {
      // Past the page of the new end the mapping faults.
      {"before the second window", 2, false, WINDOW + 7 * GROUP + 1234, WINDOW},
      {"while the second window is visited", 2, true, WINDOW + 100, WINDOW},
      // Within that page it shows zeros, which must not count as records.
      {"inside the last page of the last window", 3, false, 2 * WINDOW + 26 * GROUP - 100,
       2 * WINDOW},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SetUp();
    test_support::TemporaryDirectory directory;
    const std::string bytes = NumberedRecords(90 * GROUP_RECORDS);
    directory.Write("S.DT2", bytes);
    const std::string path = (directory.Path() / "S.DT2").string();
    auto shorten = [&] { std::filesystem::resize_file(path, test.length); };

    Taking taking;
    taking.taken.resize(bytes.size());
    if (test.whileVisited) {
      taking.during = [&](int window) {
        if (window == test.window) shorten();
      };
    }
    std::size_t records = 0;
    const int status = fake::RunUntilExit([&] {
      SetUpConsoleUnit();
      OpenUnit(12, path, {Access::DIRECT, Form::UNFORMATTED, RECORD, Status::OLD});
      for (int window = 1;; ++window) {
        if (!test.whileVisited && window == test.window) shorten();
        // A window that does not count may still have been visited, whole or in part.
        const std::size_t before = taking.filled;
        if (TakeRecordGroupsInPlace(12, RECORD, GROUP_RECORDS, 64, Collect, &taking) == 0) {
          taking.filled = before;
          break;
        }
        EXPECT_EQ(taking.filled, static_cast<std::size_t>(window) * WINDOW);
      }
      EXPECT_EQ(taking.filled, test.readFrom);
      EXPECT_TRUE(taking.taken.compare(0, test.readFrom, bytes, 0, test.readFrom) == 0);
      for (;; ++records) {
        std::string record(RECORD, '\x5A');
        const RecordItem item[] = {{record.data(), RECORD}};
        ReadFixedRecord(12, item);
        ASSERT_TRUE(record == bytes.substr(test.readFrom + records * RECORD, RECORD))
            << "record " << records << " read after the mapping";
      }
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(records, (test.length - test.readFrom) / RECORD);
    EXPECT_NE(streams.find("F6501: READ(" + path + ")\r\n- end of file encountered"),
              std::string::npos)
        << streams;
  }
}

}  // namespace
}  // namespace recordio
