// The record I/O services as the averaging program uses them: units, formatted and
// fixed-length transfers, opening and closing, and the end of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "recordio/record_format.h"
#include "recordio/transfer_items.h"

namespace recordio {

using UnitNumber = std::int16_t;
// The default unit (the console); also the mark of a free slot.
constexpr UnitNumber DEFAULT_UNIT = -32768;

enum class Access : std::uint8_t { SEQUENTIAL, DIRECT };
enum class Form : std::uint8_t { FORMATTED, UNFORMATTED };
enum class Status : std::uint8_t { OLD, NEW };

struct OpenSettings {
  Access access = Access::SEQUENTIAL;
  std::optional<Form> form;                  // default: by access
  std::optional<std::int32_t> recordLength;  // none: 0
  Status status = Status::OLD;
};

// Makes the console unit; called once before the program's first statement.
void SetUpConsoleUnit();

void WriteFormatted(UnitNumber unit, RecordFormat format, std::span<const OutputValue> values);
void ReadFormatted(UnitNumber unit, RecordFormat format, std::span<const InputVariable> variables);
void ReadFixedRecord(UnitNumber unit, std::span<const RecordItem> items);
// Hands the next whole groups of groupRecords records of recordBytes each straight from
// the file, mapped, to visit(context, first group, groups), at most maxGroups and one window
// at a time, where the file is a regular one that can be mapped: the same bytes that
// ReadFixedRecord would deliver. A file that shrinks under the mapping may cut visit short
// or show it bytes that are no longer the file's; then none of that window counts. Returns
// the groups taken; 0: read the records with ReadFixedRecord from here on (the rest of the
// file, its end and its failures come from there, as they always did).
using RecordGroupVisitor = void (*)(void* context, const unsigned char* groups, std::size_t count);
std::size_t TakeRecordGroupsInPlace(UnitNumber unit, std::size_t recordBytes,
                                    std::size_t groupRecords, std::size_t maxGroups,
                                    RecordGroupVisitor visit, void* context);
void OpenUnit(UnitNumber unit, std::string_view name, const OpenSettings& settings);
void CloseUnit(UnitNumber unit);

[[noreturn]] void StopRun();
[[noreturn]] void ReportArithmeticFault(int faultNumber);
constexpr int OVERFLOW_FAULT = 4;

// Back to the state before start-up: every connection released (for tests and fuzzing).
void ResetRecordIo();

}  // namespace recordio
