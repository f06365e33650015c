// Fuzz target: the tools' reading of a run description against the program's own reads of
// the same bytes.
//
// Input layout: the whole input is the run description file.
//
// Properties: when the program reads the file, the tools read the same title, point count,
// constants and positions, bit for bit, and find no failure; when the program's read ends
// with a run-time error, the tools report the same error number in the same statement
// (title, count and constants, positions), and for the positions at the same position,
// with the same values read before it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "averaging/program_data.h"
#include "averaging/run_files.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/run_ending.h"
#include "recordio/recordio.h"
#include "runfiles/description_reader.h"
#include "tests/support/fake_platform.h"

namespace {

enum class Statement { TITLE, CONSTANTS, POSITIONS };

// The statement whose records a line of the file is read by.
Statement StatementOfLine(int line) {
  return line <= 2 ? Statement::TITLE : line == 3 ? Statement::CONSTANTS : Statement::POSITIONS;
}

bool SameBits(float left, float right) { return std::memcmp(&left, &right, sizeof left) == 0; }

// A value no read stores: a NaN with a payload of its own.
constexpr std::uint32_t UNREAD_BITS = 0x7FC0DEADU;

float Unread() {
  float value = 0.0F;
  std::memcpy(&value, &UNREAD_BITS, sizeof value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  fake::InstallFakePlatform();
  fake::FakeSystem& system = fake::System();
  system.files["R.DT1"].bytes = bytes;
  system.files["R.DT1"].regular = true;

  // Values no read leaves behind tell which statement failed: a title character is never a
  // line feed (the last one is stored only once the title's record is there), and a read
  // real is finite.
  static averaging::RunDescription run;
  std::memset(run.title, '\n', sizeof run.title);
  run.pointCount = 0;
  for (float* constant :
       {&run.uOffset, &run.vOffset, &run.uFactor, &run.vFactor, &run.countFactor, &run.frequency}) {
    *constant = Unread();
  }
  for (float& position : run.positions) position = Unread();
  const int status = fake::RunUntilExit([&] {
    recordio::SetUpConsoleUnit();
    recordio::OpenUnit(averaging::INPUT_UNIT, "R.DT1",
                       {recordio::Access::SEQUENTIAL, recordio::Form::FORMATTED, std::nullopt,
                        recordio::Status::OLD});
    averaging::ReadRunDescription(run);
    recordio::CloseUnit(averaging::INPUT_UNIT);
    recordio::StopRun();
  });
  const auto report =
      fuzzing::RequireOrderlyEnd(status, system.standardOutput, system.standardError);
  recordio::ResetRecordIo();

  const runfiles::DescriptionReading reading = runfiles::ReadDescriptionText(bytes);
  if (status == 0) {
    fuzzing::Require(!reading.failure, "a file the program reads is read without failure",
                     reading.failure ? reading.failure->field : "");
    fuzzing::Require(reading.title == std::string(run.title, averaging::TITLE_LENGTH),
                     "the same title", reading.title);
    fuzzing::Require(reading.pointCount == run.pointCount, "the same point count");
    const float* constants[] = {&run.uOffset, &run.vOffset,     &run.uFactor,
                                &run.vFactor, &run.countFactor, &run.frequency};
    for (std::size_t i = 0; i < runfiles::CONSTANT_COUNT; ++i) {
      fuzzing::Require(SameBits(reading.constants[i], *constants[i]), "the same constants",
                       std::string(runfiles::CONSTANT_NAMES[i]));
    }
    const int points = averaging::PointsOf(run);
    fuzzing::Require(reading.positions.size() == static_cast<std::size_t>(points),
                     "as many positions as the program reads");
    for (int i = 0; i < points; ++i) {
      fuzzing::Require(SameBits(reading.positions[static_cast<std::size_t>(i)], run.positions[i]),
                       "the same positions", std::to_string(i + 1));
    }
    return 0;
  }
  fuzzing::Require(report && report->statement == "READ", "the program fails only in a read",
                   system.standardError);
  fuzzing::Require(reading.failure.has_value(), "a file the program cannot read is not read",
                   system.standardError);
  const runfiles::FieldFailure& failure = *reading.failure;
  const Statement reached = run.title[averaging::TITLE_LENGTH - 1] == '\n' ? Statement::TITLE
                            : std::isnan(run.frequency)                    ? Statement::CONSTANTS
                                                                           : Statement::POSITIONS;
  fuzzing::Require(failure.error == report->number, "the same error number",
                   std::to_string(failure.error) + " " + std::to_string(report->number));
  fuzzing::Require(StatementOfLine(failure.line) == reached, "the same statement fails",
                   failure.field);
  if (reached == Statement::POSITIONS) {
    std::size_t read = reading.positions.size();
    fuzzing::Require(read < averaging::MAX_POINTS && std::isnan(run.positions[read]) &&
                         std::memcmp(&run.positions[read], &UNREAD_BITS, 4) == 0,
                     "the program stops at the same position", failure.field);
    for (std::size_t i = 0; i < read; ++i) {
      fuzzing::Require(SameBits(reading.positions[i], run.positions[i]),
                       "the same positions before the failure", std::to_string(i + 1));
    }
  }
  return 0;
}
