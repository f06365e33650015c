// Fixed-length record input through the fake platform: the system reads behind each
// record (large blocks from a file, record pieces from a pipe), files that end early, raw
// values, and the failures of a record read.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "recordio/run_end.h"
#include "recordio/unit_table.h"
#include "tests/support/fake_run.h"

namespace recordio {
namespace {

using fake::Operation;
using fake::RunUntilExit;
using fake::System;

constexpr std::size_t RECORD = 2048;
constexpr std::size_t VALUES = RECORD / 4;

std::string LittleEndian(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
  return bytes;
}

// Record n holds n * 1000 + j in element j, so a record read from the wrong place shows.
std::string NumberedRecords(int count) {
  std::string bytes;
  for (int record = 1; record <= count; ++record) {
    for (std::size_t element = 0; element < VALUES; ++element) {
      bytes += LittleEndian(record * 1000 + static_cast<std::int32_t>(element));
    }
  }
  return bytes;
}

std::string ReadReport(const std::string& code, const std::string& name, const std::string& text) {
  return "\r\nrun-time error " + code + ": READ(" + name + ")\r\n- " + text + "\r\n";
}

// Where the records come from: a regular file, or a pipe (or device), which cannot be read
// ahead of the records asked for.
enum class Source { FILE, PIPE };

class FixedRecordTest : public fake::FakeRun {
 protected:
  void AddRecords(const std::string& name, const std::string& bytes, Source source) {
    AddFile(name, bytes);
    System().files[name].regular = source == Source::FILE;
  }
  void OpenRecords(const std::string& name, std::int32_t length = RECORD) {
    OpenUnit(12, name, {Access::DIRECT, Form::UNFORMATTED, length, Status::OLD});
  }
  // One 2048-byte block, as the program reads every sample block.
  std::vector<std::int32_t> ReadBlock() {
    std::vector<std::int32_t> block(VALUES, 0x5A5A5A5A);
    const RecordItem item[] = {{block.data(), RECORD}};
    ReadFixedRecord(12, item);
    return block;
  }
  // Reads blocks until the run ends; returns how many were read whole.
  int ReadUntilTheRunEnds(int atMost) {
    int read = 0;
    const int status = RunUntilExit([&] {
      for (; read < atMost; ++read) ReadBlock();
    });
    EXPECT_EQ(status, 1);
    return read;
  }
  static void ExpectNumbered(const std::vector<std::int32_t>& block, int record) {
    for (std::size_t element = 0; element < VALUES; ++element) {
      ASSERT_EQ(block[element], record * 1000 + static_cast<std::int32_t>(element))
          << "record " << record << " element " << element;
    }
  }
  // No system read reaches past the end of the record that it serves.
  static void ExpectReadsWithinRecords(const std::string& name, std::size_t length = RECORD) {
    for (const fake::Call& read : fake::CallsOf(Operation::READ, name)) {
      EXPECT_EQ(read.offset / length, (read.offset + read.count - 1) / length)
          << "read of " << read.count << " at " << read.offset;
    }
  }
};

TEST_F(FixedRecordTest, EachRecordOfAPipeIsTwoSystemReadsOf1024AtItsOwnOffsets) {
  for (int records : {1, 3, 5}) {
    SCOPED_TRACE(records);
    fake::InstallFakePlatform();
    StartConsole(false);
    AddRecords("S", NumberedRecords(records), Source::PIPE);
    OpenRecords("S");
    for (int record = 1; record <= records; ++record) ExpectNumbered(ReadBlock(), record);
    std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "S");
    ASSERT_EQ(reads.size(), 2U * static_cast<unsigned>(records));
    for (std::size_t index = 0; index < reads.size(); ++index) {
      EXPECT_EQ(reads[index].offset, index * 1024);
      EXPECT_EQ(reads[index].count, 1024U);
      EXPECT_EQ(reads[index].result, 1024U);
    }
    EXPECT_TRUE(fake::CallsOf(Operation::MOVE_BACK).empty());
    // The file holds exactly these records: one read more finds its end.
    EXPECT_EQ(ReadUntilTheRunEnds(1), 0);
    EXPECT_EQ(System().standardError, ReadReport("F6501", "S", "end of file encountered"));
  }
}

TEST_F(FixedRecordTest, PipeThatEndsInsideOrAtTheEndOfARecordIs6501) {
  struct Case {
    const char* name;
    std::size_t size;
    int wholeRecords;
    std::vector<std::size_t> lastReads;  // offset, asked, obtained of the last system reads
  };
  const Case cases[] = {
      // A short piece of a pipe is followed by one more read for the rest of the piece.
      {"empty file", 0, 0, {0, 1024, 0}},
      {"one byte short", 2 * RECORD - 1, 1, {2048, 1024, 1024, 3072, 1024, 1023, 4095, 1, 0}},
      {"three records", 3 * RECORD, 3, {5120, 1024, 1024, 6144, 1024, 0}},
      {"ends in the first half",
       2 * RECORD + 100,
       2,
       {4096, 1024, 100, 4196, 924, 0, 4196, 1024, 0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    StartConsole(false);
    AddRecords("S", NumberedRecords(4).substr(0, test.size), Source::PIPE);
    OpenRecords("S");
    EXPECT_EQ(ReadUntilTheRunEnds(5), test.wholeRecords);
    EXPECT_EQ(System().standardError, ReadReport("F6501", "S", "end of file encountered"));
    std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "S");
    const std::size_t shown = test.lastReads.size() / 3;
    ASSERT_GE(reads.size(), shown);
    for (std::size_t index = 0; index < shown; ++index) {
      const fake::Call& read = reads[reads.size() - shown + index];
      EXPECT_EQ(read.offset, test.lastReads[3 * index]);
      EXPECT_EQ(read.count, test.lastReads[3 * index + 1]);
      EXPECT_EQ(read.result, test.lastReads[3 * index + 2]);
    }
    ExpectReadsWithinRecords("S");
  }
}

// What reading a file delivers, record by record, until the run ends or `atMost` records.
struct RecordsRead {
  std::vector<std::vector<std::int32_t>> blocks;
  int status = -1;
  std::string report;
  std::vector<fake::Call> reads;
  long allocationsLeft = 0;  // after the unit was closed
};

class FileAndPipeTest : public FixedRecordTest {
 protected:
  RecordsRead ReadRecords(const std::string& bytes, Source source, std::int32_t length,
                          int atMost) {
    fake::InstallFakePlatform();
    StartConsole(false);
    AddRecords("S", bytes, source);
    const long allocated = System().outstandingAllocations;
    OpenRecords("S", length);
    RecordsRead read;
    read.status = RunUntilExit([&] {
      while (static_cast<int>(read.blocks.size()) < atMost) read.blocks.push_back(ReadBlock());
      CloseUnit(12);
    });
    read.report = System().standardError;
    read.reads = fake::CallsOf(Operation::READ, "S");
    if (read.status == -1) read.allocationsLeft = System().outstandingAllocations - allocated;
    return read;
  }
};

TEST_F(FileAndPipeTest, FileIsReadInLargeBlocksYieldingTheRecordsAndTheEndOfAPipe) {
  struct Case {
    const char* name;
    std::size_t size;
    std::int32_t length;
  };
  constexpr std::size_t LARGE = 64 * 1024;
  const Case cases[] = {
      {"empty file", 0, RECORD},
      {"one record", RECORD, RECORD},
      {"one byte short of two records", 2 * RECORD - 1, RECORD},
      {"ends in the first half of a record", 2 * RECORD + 100, RECORD},
      {"15000 bytes", 15000, RECORD},
      {"300 records", 300 * RECORD, RECORD},
      {"300 records and a piece", 300 * RECORD + 100, RECORD},
      // Records that do not divide the blocks read from the file.
      {"300 records of 3000 bytes", 300 * 3000, 3000},
      {"299.5 records of 3000 bytes", 299 * 3000 + 1500, 3000},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string bytes = NumberedRecords(450).substr(0, test.size);
    const int atMost = static_cast<int>(test.size / static_cast<std::size_t>(test.length)) + 1;
    const RecordsRead file = ReadRecords(bytes, Source::FILE, test.length, atMost);
    const RecordsRead pipe = ReadRecords(bytes, Source::PIPE, test.length, atMost);
    // Every whole record, then the end of the file in the same read, with the same report.
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.report, ReadReport("F6501", "S", "end of file encountered"));
    EXPECT_EQ(file.status, pipe.status);
    EXPECT_EQ(file.report, pipe.report);
    ASSERT_EQ(file.blocks.size(), pipe.blocks.size());
    EXPECT_EQ(file.blocks.size(), test.size / static_cast<std::size_t>(test.length));
    EXPECT_TRUE(file.blocks == pipe.blocks);
    // Few large reads of the file, pieces of at most 1024 bytes of the pipe.
    // (The end of the file may be met twice, as a piece and as the rest of the record.)
    EXPECT_LE(file.reads.size(), test.size / LARGE + 3);
    for (const fake::Call& read : file.reads) EXPECT_GE(read.count, LARGE) << read.offset;
    for (const fake::Call& read : pipe.reads) EXPECT_LE(read.count, 1024U) << read.offset;
  }
}

TEST_F(FileAndPipeTest, WholeFileReadAheadIsReleasedWithTheUnit) {
  const RecordsRead file = ReadRecords(NumberedRecords(3), Source::FILE, RECORD, 3);
  EXPECT_EQ(file.status, -1);
  EXPECT_EQ(file.blocks.size(), 3U);
  for (int record = 1; record <= 3; ++record) {
    ExpectNumbered(file.blocks[static_cast<std::size_t>(record - 1)], record);
  }
  EXPECT_EQ(file.reads.size(), 1U);
  EXPECT_EQ(file.allocationsLeft, 0);
}

// One block serves reading ahead: a second record file, read while the first holds it, is
// read in record pieces; once the first is closed, the block serves the second from where
// it stands.
TEST_F(FileAndPipeTest, ASecondRecordFileReadsInPiecesWhileTheFirstHoldsTheBlock) {
  fake::InstallFakePlatform();
  StartConsole(false);
  AddRecords("S", NumberedRecords(3), Source::FILE);
  AddRecords("T", NumberedRecords(3), Source::FILE);
  OpenRecords("S");
  OpenUnit(14, "T", {Access::DIRECT, Form::UNFORMATTED, RECORD, Status::OLD});
  auto readFrom = [](UnitNumber unit) {
    std::vector<std::int32_t> block(VALUES, 0x5A5A5A5A);
    const RecordItem item[] = {{block.data(), RECORD}};
    ReadFixedRecord(unit, item);
    return block;
  };
  ExpectNumbered(readFrom(12), 1);
  ExpectNumbered(readFrom(14), 1);
  ExpectNumbered(readFrom(14), 2);
  CloseUnit(12);
  ExpectNumbered(readFrom(14), 3);
  CloseUnit(14);
  EXPECT_EQ(fake::CallsOf(Operation::READ, "S").size(), 1U);
  const std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "T");
  ASSERT_EQ(reads.size(), 5U);
  for (std::size_t index = 0; index < 4; ++index) EXPECT_EQ(reads[index].count, 1024U);
  EXPECT_EQ(reads[4].offset, 2U * RECORD);
  EXPECT_GT(reads[4].count, 1024U);
  EXPECT_EQ(System().standardError, "");
}

TEST_F(FileAndPipeTest, ASecondRecordFileIsNotAskedAgainAfterAShortRead) {
  // Read in pieces, a file that ends inside a record: its short read is its end.
  fake::InstallFakePlatform();
  StartConsole(false);
  AddRecords("S", NumberedRecords(1), Source::FILE);
  AddRecords("T", NumberedRecords(2).substr(0, RECORD + 100), Source::FILE);
  OpenRecords("S");
  ExpectNumbered(ReadBlock(), 1);
  OpenUnit(14, "T", {Access::DIRECT, Form::UNFORMATTED, RECORD, Status::OLD});
  std::vector<std::int32_t> block(VALUES, 0);
  const RecordItem item[] = {{block.data(), RECORD}};
  ReadFixedRecord(14, item);
  ExpectNumbered(block, 1);
  EXPECT_EQ(RunUntilExit([&] { ReadFixedRecord(14, item); }), 1);
  EXPECT_EQ(System().standardError, ReadReport("F6501", "T", "end of file encountered"));
  const std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "T");
  ASSERT_EQ(reads.size(), 4U);
  EXPECT_EQ(reads[2].offset, RECORD);
  EXPECT_EQ(reads[2].result, 100U);
  EXPECT_EQ(reads[3].offset, RECORD + 100);
  EXPECT_EQ(reads[3].count, 1024U);
  EXPECT_EQ(reads[3].result, 0U);
}

TEST_F(FileAndPipeTest, ReadOfAFileRefusedByTheSystemIs6500) {
  for (int refusedRead : {1, 2}) {
    SCOPED_TRACE(refusedRead);
    fake::InstallFakePlatform();
    StartConsole(false);
    AddRecords("S.DT2", NumberedRecords(300), Source::FILE);
    System().failures.push_back(
        {Operation::READ, refusedRead, platform::Failure::ACCESS_DENIED, "S.DT2"});
    OpenRecords("S.DT2");
    const int whole = ReadUntilTheRunEnds(300);
    EXPECT_EQ(System().standardError,
              ReadReport("F6500", "S.DT2", "file not open for reading or file locked"));
    // The records of the blocks read before the refusal were delivered whole.
    const std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "S.DT2");
    ASSERT_EQ(reads.size(), static_cast<std::size_t>(refusedRead));
    EXPECT_EQ(static_cast<std::size_t>(whole), refusedRead == 1 ? 0 : reads[0].result / RECORD);
  }
}

TEST_F(FixedRecordTest, SampleFileOf15000BytesFailsInTheThirdBlockOfPoint2) {
  StartConsole(false);
  AddRecords("S.DT2", NumberedRecords(8).substr(0, 15000), Source::PIPE);
  OpenRecords("S.DT2");
  // Point 1: five blocks; point 2: blocks A and B whole, C finds 664 bytes.
  EXPECT_EQ(ReadUntilTheRunEnds(10), 7);
  EXPECT_EQ(System().standardError, ReadReport("F6501", "S.DT2", "end of file encountered"));
  std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "S.DT2");
  ASSERT_EQ(reads.size(), 17U);
  EXPECT_EQ(reads[14].offset, 14336U);
  EXPECT_EQ(reads[14].result, 664U);
  for (std::size_t index = 15; index < reads.size(); ++index) {
    EXPECT_EQ(reads[index].offset, 15000U);
    EXPECT_EQ(reads[index].result, 0U);
  }
  std::size_t delivered = 0;
  for (const fake::Call& read : reads) delivered += read.result;
  EXPECT_EQ(delivered, 15000U);
}

TEST_F(FixedRecordTest, BytesOfAPipeAfterTheLastRecordReadAreNeverRead) {
  StartConsole(false);
  AddRecords("S", NumberedRecords(2) + std::string(5000, '\x7f'), Source::PIPE);
  OpenRecords("S");
  ExpectNumbered(ReadBlock(), 1);
  ExpectNumbered(ReadBlock(), 2);
  CloseUnit(12);
  for (const fake::Call& read : fake::CallsOf(Operation::READ, "S")) {
    EXPECT_LE(read.offset + read.count, 2 * RECORD);
  }
  EXPECT_EQ(System().standardError, "");
}

TEST_F(FixedRecordTest, ValuesAreTheRecordBytesUnchanged) {
  struct Case {
    std::string bytes;
    std::int32_t value;
  };
  // The all-zero and all-Ctrl-Z records end in bytes that a text unit would drop.
  const Case cases[] = {
      {"\xff\xff\xff\xff", -1},
      {std::string("\0\0\0\x80", 4), INT32_MIN},
      {std::string("\1\0\0\0", 4), 1},
      {"\xfe\xff\xff\xff", -2},
      {std::string("\xa0\x86\x01\0", 4), 100000},
      {"\x60\x79\xfe\xff", -100000},
      {std::string(4, '\0'), 0},
      {"\x1a\x1a\x1a\x1a", 0x1a1a1a1a},
      {"\xff\xff\xff\x7f", INT32_MAX},
  };
  std::string file;
  for (const Case& test : cases) {
    for (std::size_t element = 0; element < VALUES; ++element) file += test.bytes;
  }
  StartConsole(false);
  AddFile("S", file);
  OpenRecords("S");
  for (const Case& test : cases) {
    const std::vector<std::int32_t> block = ReadBlock();
    EXPECT_EQ(block, std::vector<std::int32_t>(VALUES, test.value));
  }
  EXPECT_TRUE(fake::CallsOf(Operation::MOVE_BACK).empty());
}

TEST_F(FixedRecordTest, ReadOfAPipeRefusedByTheSystemIs6500) {
  struct Case {
    const char* name;
    int refusedRead;  // 0: the file could only be opened for writing
    int wholeRecords;
    std::size_t size = 3 * RECORD;
  };
  // The pipe of 2 records and 100 bytes: its fifth read gets 100 bytes, the sixth asks for
  // the rest of that piece.
  for (const Case& test :
       {Case{"first half", 1, 0}, Case{"second half", 2, 0}, Case{"next record", 3, 1},
        Case{"rest of a short piece", 6, 2, 2 * RECORD + 100},
        Case{"write-only connection", 0, 0}}) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    StartConsole(false);
    AddRecords("S.DT2", NumberedRecords(3).substr(0, test.size), Source::PIPE);
    if (test.refusedRead > 0) {
      System().failures.push_back(
          {Operation::READ, test.refusedRead, platform::Failure::ACCESS_DENIED, "S.DT2"});
    } else {
      for (int occurrence = 1; occurrence <= 2; ++occurrence) {
        System().failures.push_back(
            {Operation::OPEN_EXISTING, occurrence, platform::Failure::ACCESS_DENIED, "S.DT2"});
      }
    }
    OpenRecords("S.DT2");
    EXPECT_EQ(ReadUntilTheRunEnds(3), test.wholeRecords);
    EXPECT_EQ(System().standardError,
              ReadReport("F6500", "S.DT2", "file not open for reading or file locked"));
  }
}

TEST_F(FixedRecordTest, ReadAfterTheEndOfFileFlagIs6405WithoutAskingTheSystem) {
  // Without a console unit the end of the run closes nothing, so the connection that met
  // the end of its file is still there for another read.
  AddFile("S", NumberedRecords(1));
  OpenRecords("S");
  EXPECT_EQ(ReadUntilTheRunEnds(2), 1);
  EXPECT_EQ(System().standardError, ReadReport("F6501", "S", "end of file encountered"));
  ASSERT_NE(ConnectedUnit(12), nullptr);
  EXPECT_TRUE(ConnectedUnit(12)->endOfFile);
  ResetRunEnd();
  System().standardError.clear();
  const std::size_t readsBefore = fake::CallsOf(Operation::READ, "S").size();
  EXPECT_EQ(ReadUntilTheRunEnds(1), 0);
  EXPECT_EQ(System().standardError,
            ReadReport("F6405", "S", "external I/O illegal beyond end of file"));
  EXPECT_EQ(fake::CallsOf(Operation::READ, "S").size(), readsBefore);
}

TEST_F(FixedRecordTest, TextUnitIs6204) {
  struct Case {
    UnitNumber unit;
    const char* name;
  };
  for (const Case& test : {Case{12, "T"}, Case{DEFAULT_UNIT, "CON"}}) {
    SCOPED_TRACE(test.name);
    fake::InstallFakePlatform();
    StartConsole(false, "console line\n");
    AddFile("T", NumberedRecords(1));
    OpenUnit(12, "T", {Access::SEQUENTIAL, Form::FORMATTED, std::nullopt, Status::OLD});
    std::vector<std::int32_t> block(VALUES);
    const RecordItem item[] = {{block.data(), RECORD}};
    EXPECT_EQ(RunUntilExit([&] { ReadFixedRecord(test.unit, item); }), 1);
    EXPECT_EQ(System().standardError,
              ReadReport("F6204", test.name, "unformatted I/O not consistent with OPEN options"));
    EXPECT_TRUE(fake::CallsOf(Operation::READ).empty());
  }
}

TEST_F(FixedRecordTest, FormattedReadOfARecordUnitIs6200) {
  AddFile("S", NumberedRecords(1));
  OpenRecords("S");
  char text[4];
  constexpr FormatItem FIELD[] = {CharacterField(ITEM_WIDTH), EndOfFormat(0)};
  const InputVariable variable[] = {CharacterVariables(text, 1, sizeof text)};
  EXPECT_EQ(RunUntilExit([&] { ReadFormatted(12, FIELD, variable); }), 1);
  EXPECT_EQ(System().standardError,
            ReadReport("F6200", "S", "formatted I/O not consistent with OPEN options"));
  EXPECT_TRUE(fake::CallsOf(Operation::READ).empty());
}

TEST_F(FixedRecordTest, ItemsNeedingMoreThanTheRecordAre6508) {
  const std::vector<std::vector<std::size_t>> tooMuch = {{12}, {4, 4, 1}, {9}};
  for (const std::vector<std::size_t>& sizes : tooMuch) {
    fake::InstallFakePlatform();
    StartConsole(false);
    AddRecords("S", NumberedRecords(1), Source::PIPE);
    OpenRecords("S", 8);
    std::vector<unsigned char> space(16);
    std::vector<RecordItem> items;
    std::size_t used = 0;
    for (std::size_t size : sizes) {
      items.push_back({space.data() + used, size});
      used += size;
    }
    EXPECT_EQ(RunUntilExit([&] { ReadFixedRecord(12, items); }), 1);
    EXPECT_EQ(System().standardError,
              ReadReport("F6508", "S", "too many bytes read from unformatted record"));
    // The whole record was taken from the file, and not a byte more.
    std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "S");
    ASSERT_EQ(reads.size(), 1U);
    EXPECT_EQ(reads[0].count, 8U);
  }
}

TEST_F(FixedRecordTest, ItemsFillInOrderAcrossTheBufferBoundary) {
  StartConsole(false);
  const std::string file = NumberedRecords(2);
  AddFile("S", file);
  OpenRecords("S");
  std::vector<unsigned char> first(1000), second(1048), third(2048);
  const RecordItem two[] = {{first.data(), first.size()}, {second.data(), second.size()}};
  ReadFixedRecord(12, two);
  EXPECT_EQ(std::memcmp(first.data(), file.data(), 1000), 0);
  EXPECT_EQ(std::memcmp(second.data(), file.data() + 1000, 1048), 0);
  const RecordItem one[] = {{third.data(), third.size()}};
  ReadFixedRecord(12, one);
  EXPECT_EQ(std::memcmp(third.data(), file.data() + 2048, 2048), 0);
}

TEST_F(FixedRecordTest, RestOfALongerRecordIsSkipped) {
  struct Case {
    std::int32_t length;
    std::size_t itemBytes;
    std::vector<std::size_t> asked;  // the system reads of the first record
  };
  const Case cases[] = {
      {2048, 100, {1024, 1024}},
      {3000, 2048, {1024, 1024, 952}},
      {10, 6, {10}},
      {1024, 1, {1024}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.length);
    fake::InstallFakePlatform();
    StartConsole(false);
    const std::string file = NumberedRecords(4);
    AddRecords("S", file, Source::PIPE);
    OpenRecords("S", test.length);
    std::vector<unsigned char> item(test.itemBytes);
    const RecordItem items[] = {{item.data(), item.size()}};
    ReadFixedRecord(12, items);
    std::vector<fake::Call> reads = fake::CallsOf(Operation::READ, "S");
    ASSERT_EQ(reads.size(), test.asked.size());
    for (std::size_t index = 0; index < reads.size(); ++index) {
      EXPECT_EQ(reads[index].count, test.asked[index]);
    }
    // The next read starts at the next record.
    ReadFixedRecord(12, items);
    const auto next = static_cast<std::size_t>(test.length);
    EXPECT_EQ(std::memcmp(item.data(), file.data() + next, item.size()), 0);
    EXPECT_EQ(fake::CallsOf(Operation::READ, "S")[reads.size()].offset, next);
    ExpectReadsWithinRecords("S", next);
  }
}

}  // namespace
}  // namespace recordio
