// The run description file read field by field as the averaging program reads it, with the
// line, column and text of every field, so that a failure can be pointed at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "averaging/program_data.h"
#include "averaging/program_formats.h"

namespace runfiles {

constexpr int DESCRIPTION_TITLE_LENGTH = averaging::TITLE_LENGTH;
// The constants of the third line, as many as the repeated group of its format.
constexpr int CONSTANT_COUNT = averaging::CONSTANTS_FORMAT[1].repeat;
static_assert(averaging::CONSTANTS_FORMAT[1].kind == recordio::ItemKind::GROUP_START);

// The widths of the third line's fields, as its format reads them: the point count, then
// each constant.
constexpr int POINT_COUNT_WIDTH = averaging::CONSTANTS_FORMAT[0].width;
constexpr int CONSTANT_WIDTH = averaging::CONSTANTS_FORMAT[2].width;
static_assert(averaging::CONSTANTS_FORMAT[0].kind == recordio::ItemKind::INTEGER_FIELD);
static_assert(averaging::CONSTANTS_FORMAT[2].kind == recordio::ItemKind::EXPONENT_FIELD);

// The positions from the fourth line on: as many to a line as the repeated group reads, each
// in a field of this width.
constexpr int POSITIONS_PER_LINE = averaging::POSITIONS_FORMAT[0].repeat;
constexpr int POSITION_WIDTH = averaging::POSITIONS_FORMAT[1].width;
static_assert(averaging::POSITIONS_FORMAT[0].kind == recordio::ItemKind::GROUP_START);
static_assert(averaging::POSITIONS_FORMAT[1].kind == recordio::ItemKind::EXPONENT_FIELD);

// The six constants of the third line, in file order.
constexpr std::array<std::string_view, CONSTANT_COUNT> CONSTANT_NAMES = {
    "U offset", "V offset", "U factor", "V factor", "count factor", "frequency"};
constexpr std::size_t COUNT_FACTOR_INDEX = 4;
constexpr std::size_t FREQUENCY_INDEX = 5;
static_assert(CONSTANT_NAMES[COUNT_FACTOR_INDEX] == "count factor");
static_assert(CONSTANT_NAMES[FREQUENCY_INDEX] == "frequency");

// A field that the program cannot read, or a line that it needs and does not find.
struct FieldFailure {
  int line = 0;       // 1-based
  int column = 0;     // 1-based start of the field; 0 when the line is missing
  std::string field;  // "point count", "V offset", "position 9", "line 3"
  std::string text;   // the field's characters as they stand in the file
  int error = 0;      // the program's run-time error number
};

struct DescriptionReading {
  std::string title;  // the 80 characters as stored, padded with blanks
  std::int16_t pointCount = 0;
  std::array<float, CONSTANT_COUNT> constants{};
  std::vector<float> positions;  // as many as the point count asks for, when it is >= 1
  bool countRead = false;        // the third line was read without failure
  std::optional<FieldFailure> failure;
};

// The most points a run can have: the count field has three columns.
constexpr int MOST_POINTS = averaging::MAX_POINTS;

// Reads the whole text of a run description file as the program reads it: its records as
// the program's text unit delivers them (records end at LF, a CR ends a record's data, a
// trailing run of Ctrl-Z and NUL bytes is not data, a final line without a line end is a
// record), walked by the program's own record formats, each field collected as the
// program collects it and converted by its own field editors. Stops at the first failure,
// as the program does.
DescriptionReading ReadDescriptionText(std::string_view bytes);

// What a run-time error of the reading means: the program's own text and plain words.
struct ErrorMeaning {
  std::string_view programText;  // as the program reports it after "- "
  std::string_view plainWords;
};
ErrorMeaning MeaningOfReadError(int error);

}  // namespace runfiles
