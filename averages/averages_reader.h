// The contents of an averages (.TAV) file, its strict reader and its line and field access.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "averages/averages_layout.h"

namespace averages {

// The six columns of a row, in file order.
enum Column : std::size_t { Y, U, V, UU, VV, UV, COLUMN_COUNT };
static_assert(COLUMN_COUNT == ROW_FIELD_COUNT);

// How each column is named in messages: the file's own header labels.
constexpr std::array<std::string_view, COLUMN_COUNT> COLUMN_NAMES = {"Y",    "U",    "V",
                                                                     "u`u`", "v`v`", "u`v`"};

// One traverse point in the file's units: Y in mm, U and V in mm/s, moments in mm.mm/s/s.
// A value is empty when its field is all asterisks (the writer could not fit it).
struct ProfileRow {
  int lineNumber = 0;
  std::array<std::optional<double>, COLUMN_COUNT> values;
};

struct AveragesFile {
  std::string title;                // raw bytes, trailing blanks removed
  int pointCount = 0;               // as stated on the count line; may be 0 or negative
  std::optional<double> frequency;  // Hz; empty when the field is all asterisks
  std::vector<ProfileRow> rows;     // exactly max(pointCount, 0) of them
};

struct ParseError {
  int lineNumber = 0;  // 1-based; 0 when the fault belongs to no single line
  std::string message;
};

struct ParseResult {
  AveragesFile file;
  std::optional<ParseError> error;  // when set, file is incomplete and must not be used
};

// Reads the whole text of an averages file. Lines end with CR LF or LF; a trailing run of
// Ctrl-Z and NUL bytes and trailing empty lines are ignored; anything else out of place is
// an error naming its line.
ParseResult ParseAverages(std::string_view text);

// The lines of a text without their CR LF or LF ends, after dropping the end-of-file padding
// of old text files (Ctrl-Z, NUL); a missing final line end is tolerated.
std::vector<std::string_view> SplitLines(std::string_view text);

// The text of one field of a row line; shorter when the line is cut short.
std::string_view RowField(std::string_view row, Column column);

// The value of a field as the writer makes it (" d.ddddE+dd"), or empty for anything else,
// asterisks included.
std::optional<double> RowFieldValue(std::string_view field);

}  // namespace averages
