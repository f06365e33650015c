// Fuzz target: one whole run of the program on the in-memory platform, from arbitrary run
// description bytes, sample bytes and console input.
//
// Input layout (every field reads as zero or empty past the end of the input):
//   byte 0      console and file settings:
//                 bit 0  standard input is a terminal    bit 1  standard output is a terminal
//                 bit 2  standard input can seek          bit 3  the command line holds the
//                                                                words R.DT1 R.DT2 R.TAV
//                 bit 4  R.TAV exists already             bit 5  R.DT2 is read-only
//                 bit 6  R.DT2 can be mapped: the run is made twice, mapped and read,
//                        and both must end alike, byte for byte
//   byte 1      free disk space for written files in units of 16 bytes (0: unlimited)
//   bytes 2-4   length of the sample file R.DT2, little-endian, at most 40 points' worth
//   bytes 5-6   length n of the run description text, little-endian; then n bytes: R.DT1
//   2 bytes     length m of the console input, little-endian; then m bytes: standard input
//   the rest    the sample pattern: R.DT2 is this pattern repeated up to the sample length
//               (zeros when the pattern is empty)
//
// Properties: a mapped sample file gives the same run as one that is read; the run ends
// through the process end with status 0 and the stop line, status 1 and a numbered report, or
// status 132 and the overflow report; at that point no file handle is left open and no
// mapping held; the input files and an existing averages file are never changed; once the
// record I/O services are reset, every allocation made through the platform is released.
#include <cstddef>
#include <cstdint>
#include <string>

#include "averaging/driver.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/run_ending.h"
#include "recordio/recordio.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr std::size_t SAMPLE_BYTES_PER_POINT = 5 * 2048;
// Enough for 40 points, more than a full traverse of 35, without letting one input
// cost more than a few milliseconds.
constexpr std::size_t MAX_SAMPLE_BYTES = 40 * SAMPLE_BYTES_PER_POINT;
constexpr std::size_t DISK_SPACE_UNIT = 16;
const std::string EXISTING_AVERAGES = "an averages file that is already there\r\n";

// What a run leaves for the user to see.
struct RunEnd {
  int status = 0;
  std::string output;
  std::string errors;
  bool averagesExist = false;
  std::string averages;
};

std::string Tiled(const std::string& pattern, std::size_t length) {
  if (pattern.empty()) return std::string(length, '\0');
  std::string bytes;
  bytes.reserve(length);
  while (bytes.size() < length) bytes.append(pattern, 0, length - bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ByteReader input(data, size);
  const std::uint8_t settings = input.Byte();
  const std::uint8_t diskSpace = input.Byte();
  std::size_t sampleLength = input.LittleEndian(3);
  if (sampleLength > MAX_SAMPLE_BYTES) sampleLength = MAX_SAMPLE_BYTES;
  const std::string description = input.Chunk(input.LittleEndian(2));
  const std::string console = input.Chunk(input.LittleEndian(2));
  const std::string samples = Tiled(input.Rest(), sampleLength);

  const bool averagesExist = (settings & 0x10) != 0;
  const auto runOnce = [&](bool mappable) {
    fake::InstallFakePlatform();
    fake::FakeSystem& system = fake::System();
    system.inputIsTerminal = (settings & 0x01) != 0;
    system.outputIsTerminal = (settings & 0x02) != 0;
    system.inputIsRegular = (settings & 0x04) != 0 && !system.inputIsTerminal;
    if ((settings & 0x08) != 0) system.words = {"R.DT1", "R.DT2", "R.TAV"};
    if (averagesExist) system.files["R.TAV"].bytes = EXISTING_AVERAGES;
    system.files["R.DT1"].bytes = description;
    system.files["R.DT2"].bytes = samples;
    system.files["R.DT2"].readOnly = (settings & 0x20) != 0;
    system.files["R.DT2"].mappable = mappable;
    if (diskSpace != 0) system.diskSpace = diskSpace * DISK_SPACE_UNIT;
    system.standardInput = console;

    RunEnd end;
    end.status = fake::RunUntilExit([] {
      recordio::SetUpConsoleUnit();
      averaging::RunAveraging();
    });

    fuzzing::RequireOrderlyEnd(end.status, system.standardOutput, system.standardError);
    fuzzing::Require(system.handles.empty(), "the end of the run closes every file");
    fuzzing::Require(system.mappings.empty(), "the end of the run releases every mapping");
    fuzzing::Require(system.files["R.DT1"].bytes == description,
                     "the run description file is never changed");
    fuzzing::Require(system.files["R.DT2"].bytes == samples, "the sample file is never changed");
    if (averagesExist) {
      fuzzing::Require(system.files["R.TAV"].bytes == EXISTING_AVERAGES,
                       "an existing averages file is never changed", system.files["R.TAV"].bytes);
    }
    end.output = system.standardOutput;
    end.errors = system.standardError;
    const auto averages = system.files.find("R.TAV");
    end.averagesExist = averages != system.files.end();
    if (end.averagesExist) end.averages = averages->second.bytes;
    recordio::ResetRecordIo();
    fuzzing::Require(system.outstandingAllocations == 0,
                     "every connection, name and buffer is released",
                     std::to_string(system.outstandingAllocations));
    return end;
  };

  const RunEnd read = runOnce(false);
  if ((settings & 0x40) != 0) {
    const RunEnd mapped = runOnce(true);
    fuzzing::Require(mapped.status == read.status, "a mapped sample file ends the run alike",
                     std::to_string(mapped.status) + " against " + std::to_string(read.status));
    fuzzing::Require(mapped.output == read.output, "a mapped sample file writes the same output",
                     mapped.output);
    fuzzing::Require(mapped.errors == read.errors, "a mapped sample file reports alike",
                     mapped.errors);
    fuzzing::Require(mapped.averagesExist == read.averagesExist && mapped.averages == read.averages,
                     "a mapped sample file gives the same averages file", mapped.averages);
  }
  return 0;
}
