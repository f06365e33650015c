// Fuzz target: formatted reads of arbitrary records under each of the program's input
// formats, from a file, from the console and from a file named as the console device.
//
// Input layout (every field reads as zero or empty past the end of the input):
//   byte 0      where the records come from and how many reads are made:
//                 bits 0-1  0 a file on unit 12, 1 redirected standard input,
//                           2 a terminal, 3 unit 12 connected to the device CON
//                 bit 2     the file or redirected standard input can seek
//                 bit 3     the terminal is standard input only (output redirected)
//                 bits 4-5  reads made: 1 to 4
//   bytes 1-4   one byte per read: bits 0-1 choose the format (file name, title, count and
//               constants, positions), bits 2-7 (h) vary the variables:
//                 file name  h below 4: 1 + h names of 10 characters; else one of h / 4
//                 title      80 characters, or 3h when h is not 0 (the format restarts)
//                 constants  the count and 6 reals, or h reals when h is not 0
//                 positions  16h reals
//   the rest    the records
//
// Properties: each read either completes or ends the run with status 1 and a READ report
// whose number is one that formatted input can raise; a character variable never receives a
// CR or LF; a real variable never receives a value that is not finite. Every variable lives
// in storage of exactly its own size, so the sanitizers see any store past it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "averaging/program_formats.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/run_ending.h"
#include "recordio/recordio.h"
#include "tests/support/fake_platform.h"

namespace {

using recordio::InputVariable;

constexpr recordio::UnitNumber UNIT = 12;
constexpr std::size_t FILE_NAME_LENGTH = 10;
constexpr std::size_t TITLE_LENGTH = 80;
constexpr std::size_t CONSTANT_COUNT = 6;
constexpr std::size_t POSITIONS_PER_STEP = 16;

// The numbers that a formatted read of these formats can end with.
const std::set<int> READ_ERRORS = {6100, 6101, 6102, 6103, 6104, 6302, 6303, 6407, 6501};

enum class Source { FILE, REDIRECTED, TERMINAL, CONSOLE_DEVICE };

// Runs one read; on return the variables have been stored and are checked.
void ReadOnce(recordio::UnitNumber unit, std::uint8_t choice) {
  const int variation = choice >> 2;
  switch (choice & 3) {
    case 0: {
      const std::size_t count = variation < 4 ? 1 + static_cast<std::size_t>(variation) : 1;
      const std::size_t length =
          variation < 4 ? FILE_NAME_LENGTH : static_cast<std::size_t>(variation / 4);
      std::vector<char> names(count * length);
      const InputVariable variables[] = {recordio::CharacterVariables(names.data(), count, length)};
      recordio::ReadFormatted(unit, averaging::FILE_NAME_FORMAT, variables);
      for (char character : names) {
        fuzzing::Require(character != '\r' && character != '\n',
                         "a character field never takes a line end",
                         std::string(names.begin(), names.end()));
      }
      break;
    }
    case 1: {
      const std::size_t count =
          variation == 0 ? TITLE_LENGTH : 3 * static_cast<std::size_t>(variation);
      std::vector<char> title(count);
      const InputVariable variables[] = {recordio::CharacterVariables(title.data(), count, 1)};
      recordio::ReadFormatted(unit, averaging::TITLE_FORMAT, variables);
      for (char character : title) {
        fuzzing::Require(character != '\r' && character != '\n',
                         "a character field never takes a line end",
                         std::string(title.begin(), title.end()));
      }
      break;
    }
    case 2: {
      const std::size_t reals =
          variation == 0 ? CONSTANT_COUNT : static_cast<std::size_t>(variation);
      auto count = std::make_unique<std::int16_t>(0);
      std::vector<float> constants(reals);
      const InputVariable variables[] = {recordio::IntegerVariables(count.get(), 1),
                                         recordio::RealVariables(constants.data(), reals)};
      recordio::ReadFormatted(unit, averaging::CONSTANTS_FORMAT, variables);
      for (float value : constants) {
        fuzzing::Require(std::isfinite(value), "a real field reads a finite value");
      }
      break;
    }
    default: {
      const std::size_t reals = POSITIONS_PER_STEP * static_cast<std::size_t>(variation);
      // A vector of no elements may have no storage at all; the read must not touch it.
      std::vector<float> positions(reals);
      const InputVariable variables[] = {recordio::RealVariables(positions.data(), reals)};
      recordio::ReadFormatted(unit, averaging::POSITIONS_FORMAT, variables);
      for (float value : positions) {
        fuzzing::Require(std::isfinite(value), "a real field reads a finite value");
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ByteReader input(data, size);
  const std::uint8_t settings = input.Byte();
  const auto source = static_cast<Source>(settings & 3);
  const bool canSeek = (settings & 0x04) != 0;
  const bool outputRedirected = (settings & 0x08) != 0;
  const int readCount = 1 + ((settings >> 4) & 3);
  // Braced initialisers are evaluated in order.
  const std::uint8_t choices[4] = {input.Byte(), input.Byte(), input.Byte(), input.Byte()};
  const std::string records = input.Rest();

  fake::InstallFakePlatform();
  fake::FakeSystem& system = fake::System();
  switch (source) {
    case Source::FILE:
      system.files["IN.TXT"].bytes = records;
      system.files["IN.TXT"].regular = canSeek;
      break;
    case Source::REDIRECTED:
    case Source::CONSOLE_DEVICE:
      system.standardInput = records;
      system.inputIsRegular = canSeek;
      break;
    case Source::TERMINAL:
      system.standardInput = records;
      system.inputIsTerminal = true;
      system.outputIsTerminal = !outputRedirected;
      break;
  }

  const int status = fake::RunUntilExit([&] {
    recordio::SetUpConsoleUnit();
    recordio::UnitNumber unit = recordio::DEFAULT_UNIT;
    if (source == Source::FILE || source == Source::CONSOLE_DEVICE) {
      recordio::OpenUnit(UNIT, source == Source::FILE ? "IN.TXT" : "CON",
                         {recordio::Access::SEQUENTIAL, recordio::Form::FORMATTED, std::nullopt,
                          recordio::Status::OLD});
      unit = UNIT;
    }
    for (int read = 0; read < readCount; ++read) ReadOnce(unit, choices[read]);
    recordio::CloseUnit(UNIT);
    recordio::StopRun();
  });

  const auto report =
      fuzzing::RequireOrderlyEnd(status, system.standardOutput, system.standardError);
  fuzzing::Require(status == 0 || status == 1, "a formatted read never ends in a fault");
  if (report) {
    fuzzing::Require(report->statement == "READ", "only a read fails", system.standardError);
    fuzzing::Require(READ_ERRORS.count(report->number) != 0,
                     "a read fails only with an error of formatted input", system.standardError);
  }
  fuzzing::Require(system.handles.empty(), "the end of the run closes every file");
  recordio::ResetRecordIo();
  fuzzing::Require(system.outstandingAllocations == 0,
                   "every connection, name and buffer is released");
  return 0;
}
