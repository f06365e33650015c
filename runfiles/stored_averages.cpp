// Judging a stored averages file against its run description, line by line.
#include "runfiles/stored_averages.h"

#include <string>
#include <vector>

#include "averages/averages_reader.h"

namespace runfiles {
namespace {

constexpr std::size_t COUNT_FIELD_OF_DESCRIPTION = 3;

std::vector<std::string_view> Records(std::string_view text) {
  std::vector<std::string_view> records;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view record = text.substr(0, lf);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    records.push_back(record);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  return records;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

// The integer field as the program reads it: blanks ignored, a comma ends it, an optional
// sign, decimal digits or a radix form "base#digits" (no base: 16).
std::optional<int> ReadCountField(std::string_view field) {
  std::string text;
  for (char c : field) {
    if (c == ',') break;
    if (c != ' ') text += c;
  }
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long value = 0;
  std::size_t hash = text.find('#', at);
  if (hash == std::string::npos) {
    for (; at < text.size(); ++at) {
      if (text[at] < '0' || text[at] > '9') return std::nullopt;
      value = value * 10 + (text[at] - '0');
    }
  } else {
    long base = 0;
    for (; at < hash; ++at) {
      if (text[at] < '0' || text[at] > '9') return std::nullopt;
      base = base * 10 + (text[at] - '0');
    }
    if (hash == 0 || (negative && hash == 1)) base = 16;
    if (base < 2 || base > 36) return std::nullopt;
    for (at = hash + 1; at < text.size(); ++at) {
      int digit = DigitValue(text[at]);
      if (digit >= base) return std::nullopt;
      value = value * base + digit;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

std::string RightAligned(int value, std::size_t width) {
  std::string text = std::to_string(value);
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

bool IsRow(std::string_view line) {
  if (line.size() != averages::ROW_LENGTH || line.front() != ' ') return false;
  for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
    std::string_view field = averages::RowField(line, static_cast<averages::Column>(column));
    bool asterisks = field.find_first_not_of('*') == std::string_view::npos;
    if (!asterisks && !averages::RowFieldValue(field)) return false;
  }
  return true;
}

bool IsCountLine(std::string_view line, int pointCount) {
  return line.size() == averages::COUNT_LINE_LENGTH &&
         line.substr(0, averages::COUNT_WIDTH) == RightAligned(pointCount, averages::COUNT_WIDTH) &&
         line.substr(averages::COUNT_WIDTH, averages::COUNT_LITERAL.size()) ==
             averages::COUNT_LITERAL &&
         line.substr(averages::HERTZ_COLUMN) == averages::HERTZ_LITERAL;
}

// What line index should hold, when it can be told in advance.
std::string ExpectedHeaderLine(std::size_t index, const RunHeading& heading) {
  if (index == 1) return heading.title;
  if (index == 3) return std::string(averages::COLUMN_HEADER);
  return {};
}

// Why line index (whole, without its line end) is not what it should be; empty when it is.
std::string LineFault(std::size_t index, std::string_view line, const RunHeading& heading) {
  switch (index) {
    case 0:
      return line.empty() ? "" : "the first line is not empty";
    case 1:
      return line == heading.title ? "" : "another title than the run's";
    case 2:
      return IsCountLine(line, *heading.pointCount) ? "" : "not the run's point-count line";
    case 3:
      return line == averages::COLUMN_HEADER ? "" : "not the column header";
    default:
      return IsRow(line) ? "" : "not a row of averages";
  }
}

// Whether a line cut short could be the beginning of what line index should hold.
bool CouldBeBeginning(std::size_t index, std::string_view part, const RunHeading& heading) {
  if (index == 2) {
    std::string count = RightAligned(*heading.pointCount, averages::COUNT_WIDTH);
    std::string_view known = count;
    return part.size() <= averages::COUNT_LINE_LENGTH &&
           part.substr(0, known.size()) == known.substr(0, part.size());
  }
  if (index >= averages::HEADER_LINES) return part.size() <= averages::ROW_LENGTH;
  std::string expected = ExpectedHeaderLine(index, heading);
  return part.size() < expected.size() && expected.compare(0, part.size(), part) == 0;
}

StoredCheck Foreign(std::size_t index, const std::string& why) {
  return {StoredState::FOREIGN, "line " + std::to_string(index + 1) + ": " + why};
}

}  // namespace

RunHeading ReadRunHeading(std::string_view descriptionText) {
  RunHeading heading;
  std::vector<std::string_view> records = Records(descriptionText);
  std::string_view title = records.size() > 1 ? records[1] : std::string_view();
  heading.title = std::string(title.substr(0, averages::TITLE_LENGTH));
  heading.title.resize(averages::TITLE_LENGTH, ' ');
  if (records.size() > 2) {
    heading.pointCount = ReadCountField(records[2].substr(0, COUNT_FIELD_OF_DESCRIPTION));
  }
  return heading;
}

StoredCheck CheckStoredAverages(std::string_view stored, const RunHeading& heading) {
  if (!heading.pointCount) {
    return {StoredState::FOREIGN, "the run description's point count cannot be read"};
  }
  std::size_t rows = *heading.pointCount > 0 ? static_cast<std::size_t>(*heading.pointCount) : 0;
  std::size_t expectedLines = averages::HEADER_LINES + rows;
  if (stored.empty()) return {StoredState::INCOMPLETE, "empty"};
  std::size_t index = 0;
  for (; !stored.empty(); ++index) {
    std::size_t lf = stored.find('\n');
    if (index >= expectedLines) {
      return Foreign(index, "more lines than the run's " + std::to_string(rows) + " rows");
    }
    if (lf == std::string_view::npos) {
      std::string_view part = stored;
      if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
      if (!CouldBeBeginning(index, part, heading))
        return Foreign(index, LineFault(index, part, heading));
      break;
    }
    std::string_view line = stored.substr(0, lf);
    if (line.empty() || line.back() != '\r') return Foreign(index, "ends in LF, not CR LF");
    line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) return Foreign(index, "holds a CR");
    std::string fault = LineFault(index, line, heading);
    if (!fault.empty()) return Foreign(index, fault);
    stored.remove_prefix(lf + 1);
  }
  std::size_t wholeLines = index;
  if (wholeLines == expectedLines && stored.empty()) return {StoredState::COMPLETE, ""};
  std::size_t wholeRows =
      wholeLines > averages::HEADER_LINES ? wholeLines - averages::HEADER_LINES : 0;
  return {StoredState::INCOMPLETE,
          std::to_string(wholeRows) + " of " + std::to_string(rows) + " rows"};
}

}  // namespace runfiles
