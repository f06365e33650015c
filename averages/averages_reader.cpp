// Strict reader of averages files: every line is checked against its fixed columns.
#include "averages/averages_reader.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace averages {
namespace {

// Turns the text of an averages file into title, point count, frequency and rows, or into the
// first error with its line number. ParseAverages cuts the text with SplitLines, checks the four
// header lines in order and lets the count line say how many rows ParseRow has to read. The lines
// and fields are views into the caller's text, which must outlive them. A numeric field filled
// with asterisks is accepted and leaves its value unset. QUOTE_LIMIT bounds how much of a bad
// field an error message repeats.
constexpr std::size_t QUOTE_LIMIT = 16;

// Compared directly because std::isdigit is undefined for negative values, which bytes above 127
// become where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Fortran fills a field with asterisks when the number does not fit. The test for empty is needed,
// since a search in an empty field also finds nothing else.
bool IsAllAsterisks(std::string_view field) {
  return !field.empty() && field.find_first_not_of('*') == std::string_view::npos;
}

// Only blanks are cut, not tabs, and a text of nothing but blanks becomes empty.
std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Bad input is quoted back to the user; binary bytes must not reach the terminal.
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  // A text of 20 characters is shown as its first 16 followed by "...", with each byte outside
  // printable ASCII as a question mark.
  for (std::size_t i = 0; i < text.size() && i < QUOTE_LIMIT; ++i) {
    char c = text[i];
    quoted += (c >= ' ' && c <= '~') ? c : '?';
  }
  if (text.size() > QUOTE_LIMIT) quoted += "...";
  return quoted + "\"";
}

std::string Columns(std::size_t first, std::size_t width) {
  // Takes a 0-based start and names 1-based columns, both ends included: Columns(0, 5) is "columns
  // 1-5".
  return "columns " + std::to_string(first + 1) + "-" + std::to_string(first + width);
}

// An integer field: leading blanks, an optional minus sign, then digits.
std::optional<int> ParseIntegerField(std::string_view field) {
  // from_chars does not skip blanks itself, so they are passed over first; a blank field has no
  // number.
  std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view digits = field.substr(start);
  int value = 0;
  auto [last, code] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole rest of the field has to be used up, so a blank or letter after the digits is
  // refused, and so is a number too large for int.
  if (code != std::errc() || last != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A fixed-point field with three decimals as the writer makes them: " .500", "2.500",
// "-.500"; no zero stands before the point.
std::optional<double> ParseFrequencyField(std::string_view field) {
  std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view text = field.substr(start);
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::size_t point = text.find('.');
  // The point and three decimals make exactly 4 characters: "2.500" has its point at 1 and 5 - 1
  // is 4. A lone minus sign ends here too, as no point is found.
  if (point == std::string_view::npos || text.size() - point != 4) return std::nullopt;
  long whole = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the first point is skipped; a second one fails the digit test.
    if (i == point) continue;
    if (!IsDigit(text[i])) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  // The digits were gathered as thousandths, so "2.500" gives 2500 and then 2.5, and "-.500" gives
  // 500 and then -0.5.
  double value = static_cast<double>(whole) / 1000.0;
  return negative ? -value : value;
}

// An exponent field of width 12: " ", sign or blank, d.dddd, "E", sign, two digits.
bool IsExponentField(std::string_view field) {
  // In this pattern d is a digit and s a sign, while the blank, the point and E stand for
  // themselves; "  1.2345E-03" fits.
  static constexpr std::string_view SHAPE = " sd.ddddEsdd";
  if (field.size() != SHAPE.size()) return false;
  for (std::size_t i = 0; i < SHAPE.size(); ++i) {
    char c = field[i];
    bool fits = false;
    switch (SHAPE[i]) {
      case 'd':
        fits = IsDigit(c);
        break;
      case 's':
        // The number's own sign, at position 1, is a blank or a minus; the exponent's sign has to
        // be written out as plus or minus.
        fits = i == 1 ? (c == ' ' || c == '-') : (c == '+' || c == '-');
        break;
      default:
        fits = c == SHAPE[i];
        break;
    }
    if (!fits) return false;
  }
  return true;
}

// Callers pass 0-based indexes, while users are told 1-based line numbers.
ParseError LineError(std::size_t index, std::string message) {
  return ParseError{static_cast<int>(index + 1), std::move(message)};
}

std::optional<ParseError> ParseCountLine(std::string_view line, AveragesFile& file) {
  constexpr std::size_t INDEX = COUNT_LINE_INDEX;
  // Checked first because the substr calls below rely on the fixed columns being there.
  if (line.size() != COUNT_LINE_LENGTH) {
    return LineError(INDEX, "point-count line is " + std::to_string(line.size()) +
                                " characters long, expected " + std::to_string(COUNT_LINE_LENGTH));
  }
  std::string_view countField = line.substr(0, COUNT_WIDTH);
  std::optional<int> count = ParseIntegerField(countField);
  if (!count) {
    return LineError(INDEX, "point count " + Quote(countField) + " in " + Columns(0, COUNT_WIDTH) +
                                " is not a whole number");
  }
  if (line.substr(COUNT_WIDTH, COUNT_LITERAL.size()) != COUNT_LITERAL ||
      line.substr(HERTZ_COLUMN) != HERTZ_LITERAL) {
    return LineError(INDEX, "not the point-count line of an averages file (expected \"" +
                                std::string(COUNT_LITERAL) + "\" and \"" +
                                std::string(HERTZ_LITERAL) + "\" around the frequency)");
  }
  std::string_view frequencyField = line.substr(FREQUENCY_COLUMN, FREQUENCY_WIDTH);
  // Asterisks leave the frequency without a value and are no error; anything else has to parse.
  if (!IsAllAsterisks(frequencyField)) {
    file.frequency = ParseFrequencyField(frequencyField);
    if (!file.frequency) {
      return LineError(INDEX, "frequency " + Quote(frequencyField) + " in " +
                                  Columns(FREQUENCY_COLUMN, FREQUENCY_WIDTH) + " is not a number");
    }
  }
  // Stored last, so a line refused above leaves the point count untouched.
  file.pointCount = *count;
  return std::nullopt;
}

std::optional<ParseError> ParseRow(std::string_view line, std::size_t index, ProfileRow& row) {
  // Unlike the title and the column header, a row has to have its exact length; that also keeps
  // line[0] and the field positions below in range.
  if (line.size() != ROW_LENGTH) {
    return LineError(index, "row is " + std::to_string(line.size()) +
                                " characters long, expected " + std::to_string(ROW_LENGTH));
  }
  if (line[0] != ' ') return LineError(index, "row does not begin with a blank");
  row.lineNumber = static_cast<int>(index + 1);
  for (std::size_t column = 0; column < COLUMN_COUNT; ++column) {
    std::size_t first = ROW_FIRST_FIELD + column * ROW_FIELD_WIDTH;
    std::string_view field = line.substr(first, ROW_FIELD_WIDTH);
    // The value stays unset, so a user of the row can tell an overflowed field from a zero.
    if (IsAllAsterisks(field)) continue;
    std::optional<double> value = RowFieldValue(field);
    if (!value) {
      return LineError(index, std::string(COLUMN_NAMES[column]) + " field " + Quote(field) +
                                  " in " + Columns(first, ROW_FIELD_WIDTH) +
                                  " is not a number of the form d.ddddE+dd");
    }
    row.values[column] = value;
  }
  return std::nullopt;
}

// The index has to be below HEADER_LINES, as it picks the name from the table.
ParseError MissingLine(std::size_t index) {
  static constexpr const char* NAMES[HEADER_LINES] = {"empty first line", "title",
                                                      "point-count line", "column header"};
  return LineError(index, std::string("file ends before the ") + NAMES[index]);
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  // Removes any mix of trailing Ctrl-Z and NUL bytes. The length 2 is given because the set itself
  // contains a NUL, at which a plain C string would end.
  std::size_t end = text.find_last_not_of(std::string_view("\x1a\0", 2));
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Takes off a single CR, so lines ending in CR LF and in LF come out the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Nothing is left after a final line end, so "a\n" gives one line and not an empty second one;
    // an empty line in the middle is kept.
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  return lines;
}

std::string_view RowField(std::string_view row, Column column) {
  std::size_t first = ROW_FIRST_FIELD + column * ROW_FIELD_WIDTH;
  // A row that was cut short gives a shortened or empty field instead of an exception from substr,
  // so this also works on lines that ParseRow would refuse.
  return first < row.size() ? row.substr(first, ROW_FIELD_WIDTH) : std::string_view();
}

std::optional<double> RowFieldValue(std::string_view field) {
  if (!IsExponentField(field)) return std::nullopt;
  // from_chars takes a leading minus but no blank, so the number starts at position 1 when
  // negative and at 2 otherwise.
  std::string_view number = field.substr(field[1] == '-' ? 1 : 2);
  double value = 0.0;
  // The result code can be ignored: the shape has been checked, and an exponent of two digits is
  // well within the range of double.
  std::from_chars(number.data(), number.data() + number.size(), value,
                  std::chars_format::scientific);
  return value;
}

ParseResult ParseAverages(std::string_view text) {
  ParseResult result;
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) {
    result.error = ParseError{0, "file is empty"};
    return result;
  }
  // The four header lines are checked in order, so that the first fault is the one named.
  if (!lines[0].empty()) {
    result.error = LineError(0, "first line should be empty, found " + Quote(lines[0]));
    return result;
  }
  if (lines.size() <= TITLE_LINE_INDEX) {
    result.error = MissingLine(TITLE_LINE_INDEX);
    return result;
  }
  // Editors strip trailing blanks, so the title and header may have lost theirs.
  if (lines[TITLE_LINE_INDEX].size() > TITLE_LENGTH) {
    result.error = LineError(TITLE_LINE_INDEX,
                             "title is " + std::to_string(lines[TITLE_LINE_INDEX].size()) +
                                 " characters long, more than " + std::to_string(TITLE_LENGTH));
    return result;
  }
  // Stored before the later lines are checked, so a result with an error can still hold a title
  // and some rows; the error has to be looked at first.
  result.file.title = std::string(TrimTrailingBlanks(lines[TITLE_LINE_INDEX]));
  if (lines.size() <= COUNT_LINE_INDEX) {
    result.error = MissingLine(COUNT_LINE_INDEX);
    return result;
  }
  if (std::optional<ParseError> error = ParseCountLine(lines[COUNT_LINE_INDEX], result.file)) {
    result.error = error;
    return result;
  }
  if (lines.size() <= COLUMN_HEADER_LINE_INDEX) {
    result.error = MissingLine(COLUMN_HEADER_LINE_INDEX);
    return result;
  }
  if (TrimTrailingBlanks(lines[COLUMN_HEADER_LINE_INDEX]) != TrimTrailingBlanks(COLUMN_HEADER)) {
    result.error = LineError(COLUMN_HEADER_LINE_INDEX, "not the column header of an averages file");
    return result;
  }
  // A zero or negative count means no rows. Converting a negative one directly would give a huge
  // unsigned number.
  std::size_t rowCount =
      result.file.pointCount > 0 ? static_cast<std::size_t>(result.file.pointCount) : 0;
  for (std::size_t i = 0; i < rowCount; ++i) {
    std::size_t index = HEADER_LINES + i;
    if (index >= lines.size()) {
      result.error = LineError(index, "file ends after " + std::to_string(i) + " of " +
                                          std::to_string(rowCount) + " rows");
      return result;
    }
    ProfileRow row;
    if (std::optional<ParseError> error = ParseRow(lines[index], index, row)) {
      result.error = error;
      return result;
    }
    result.file.rows.push_back(row);
  }
  // Empty lines after the last row are accepted, but a line of blanks is not, as lines are not
  // trimmed here. A count that is too low also ends here, at the first row beyond it.
  for (std::size_t index = HEADER_LINES + rowCount; index < lines.size(); ++index) {
    if (!lines[index].empty()) {
      result.error =
          LineError(index, "unexpected text after the last of " + std::to_string(rowCount) +
                               " rows (does the point count match?)");
      return result;
    }
  }
  return result;
}

}  // namespace averages
