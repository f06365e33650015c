// Judging a stored averages file against its run description, line by line.
#include "runfiles/stored_averages.h"

#include <string>
#include <vector>

#include "averages/averages_reader.h"
#include "averaging/program_data.h"
#include "recordio/field_editing.h"
#include "runfiles/description_reader.h"

namespace runfiles {
namespace {

// Room for what padding a copy or a file system adds at the end (Ctrl-Z, NUL blocks).
constexpr std::size_t PADDING_ALLOWANCE = 1 << 16;

// Both the whole-line test and the cut-line test compare against this text, so the stored count
// must match column for column, not just in value.
std::string CountText(int pointCount) {
  return recordio::EditIntegerField(pointCount, static_cast<int>(averages::COUNT_WIDTH));
}

bool IsRow(std::string_view line) {
  // The length is tested first, so front() is not reached for an empty line.
  if (line.size() != averages::ROW_LENGTH || line.front() != ' ') return false;
  for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
    std::string_view field = averages::RowField(line, static_cast<averages::Column>(column));
    // A field of nothing but asterisks is accepted without being parsed; any other field must
    // yield a value.
    bool asterisks = field.find_first_not_of('*') == std::string_view::npos;
    if (!asterisks && !averages::RowFieldValue(field)) return false;
  }
  return true;
}

bool IsCountLine(std::string_view line, int pointCount) {
  // The length test must stay first: substr throws when its start lies past the end of a shorter
  // line. Only the count and the two literals are compared, so other columns of the line are not
  // judged.
  return line.size() == averages::COUNT_LINE_LENGTH &&
         line.substr(0, averages::COUNT_WIDTH) == CountText(pointCount) &&
         line.substr(averages::COUNT_WIDTH, averages::COUNT_LITERAL.size()) ==
             averages::COUNT_LITERAL &&
         line.substr(averages::HERTZ_COLUMN) == averages::HERTZ_LITERAL;
}

// What line index should hold, when it can be told in advance.
std::string ExpectedHeaderLine(std::size_t index, const RunHeading& heading) {
  if (index == averages::TITLE_LINE_INDEX) return heading.title;
  if (index == averages::COLUMN_HEADER_LINE_INDEX) return std::string(averages::COLUMN_HEADER);
  // For the first line this empty text is the real expectation, so only an empty part can be its
  // beginning.
  return {};
}

// Why line index (whole, without its line end) is not what it should be; empty when it is.
std::string LineFault(std::size_t index, std::string_view line, const RunHeading& heading) {
  switch (index) {
    case 0:
      return line.empty() ? "" : "the first line is not empty";
    case averages::TITLE_LINE_INDEX:
      return line == heading.title ? "" : "another title than the run's";
    case averages::COUNT_LINE_INDEX:
      return IsCountLine(line, *heading.pointCount) ? "" : "not the run's point-count line";
    case averages::COLUMN_HEADER_LINE_INDEX:
      return line == averages::COLUMN_HEADER ? "" : "not the column header";
    default:
      return IsRow(line) ? "" : "not a row of averages";
  }
}

// Whether a line cut short could be the beginning of what line index should hold.
bool CouldBeBeginning(std::size_t index, std::string_view part, const RunHeading& heading) {
  if (index == 2) {
    std::string count = CountText(*heading.pointCount);
    std::string_view known = count;
    // Both sides are cut to the shorter length: a part shorter than the count must be a prefix of
    // it, and a longer one must start with it. What follows the count is checked for length only.
    return part.size() <= averages::COUNT_LINE_LENGTH &&
           part.substr(0, known.size()) == known.substr(0, part.size());
  }
  // A cut row may end in the middle of a number, so only its length is judged.
  if (index >= averages::HEADER_LINES) return part.size() <= averages::ROW_LENGTH;
  std::string expected = ExpectedHeaderLine(index, heading);
  return part.size() <= expected.size() && expected.compare(0, part.size(), part) == 0;
}

StoredCheck Foreign(std::size_t index, const std::string& why) {
  return {StoredState::FOREIGN, "line " + std::to_string(index + 1) + ": " + why, {}};
}

}  // namespace

RunHeading ReadRunHeading(std::string_view descriptionText) {
  DescriptionReading reading = ReadDescriptionText(descriptionText);
  RunHeading heading;
  heading.title = reading.title;
  // The title line is compared whole, so a shorter title must be filled with blanks to match the
  // stored one.
  heading.title.resize(averages::TITLE_LENGTH, ' ');
  // The count alone decides, not the absence of a failure: a description that fails later, in its
  // positions, still gives a usable heading.
  if (reading.countRead) {
    heading.pointCount = reading.pointCount;
  } else {
    // Relies on the reader having set a failure whenever the count was not read.
    const FieldFailure& failure = *reading.failure;
    heading.unreadable = "the program cannot read the run description's point count (line " +
                         std::to_string(failure.line) +
                         (failure.column > 0 ? ", column " + std::to_string(failure.column) : "") +
                         ": error " + std::to_string(failure.error) + ")";
  }
  return heading;
}

namespace {

// The file as it stands, every line end CR LF.
StoredCheck JudgeLines(std::string_view stored, const RunHeading& heading) {
  averaging::RunDescription run{};
  // The point count must be present here; CheckStoredAverages returns before this when it is not.
  run.pointCount = static_cast<std::int16_t>(*heading.pointCount);
  std::size_t rows = static_cast<std::size_t>(averaging::PointsOf(run));
  std::size_t expectedLines = averages::HEADER_LINES + rows;
  if (stored.empty()) return {StoredState::INCOMPLETE, "empty", {}};
  std::size_t index = 0;
  for (; !stored.empty(); ++index) {
    std::size_t lf = stored.find('\n');
    // Tested before the line is looked at, so even one byte after the last row makes the file
    // foreign. A complete file with a trailing Ctrl-Z ends here at first and is recognised only
    // once the damage is undone.
    if (index >= expectedLines) {
      return Foreign(index, "more lines than the run's " + std::to_string(rows) + " rows");
    }
    if (lf == std::string_view::npos) {
      std::string_view part = stored;
      // A cut between CR and LF leaves a CR that belongs to the line end, not to the line's text.
      if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
      if (!CouldBeBeginning(index, part, heading))
        return Foreign(index, LineFault(index, part, heading));
      break;
    }
    std::string_view line = stored.substr(0, lf);
    if (line.empty() || line.back() != '\r') return Foreign(index, "ends in LF, not CR LF");
    line.remove_suffix(1);
    // One CR has been removed already, so a line ending in CR CR LF is caught here.
    if (line.find('\r') != std::string_view::npos) return Foreign(index, "holds a CR");
    std::string fault = LineFault(index, line, heading);
    if (!fault.empty()) return Foreign(index, fault);
    stored.remove_prefix(lf + 1);
  }
  // The cut line is not counted, since the loop leaves before raising the index: a cut within the
  // eighth of 12 rows gives "7 of 12 rows".
  std::size_t wholeLines = index;
  if (wholeLines == expectedLines && stored.empty()) return {StoredState::COMPLETE, "", {}};
  // A file cut within its header has no rows; the plain subtraction would wrap around.
  std::size_t wholeRows =
      wholeLines > averages::HEADER_LINES ? wholeLines - averages::HEADER_LINES : 0;
  return {StoredState::INCOMPLETE,
          std::to_string(wholeRows) + " of " + std::to_string(rows) + " rows",
          {}};
}

}  // namespace

// Judges the file up to three times: as stored, then with the damage undone and the last line end
// given back, and last with the damage undone only. The first complete verdict wins. A file
// lacking just its final CR LF is first "11 of 12 rows", then complete on the second pass, and so
// is reported as transfer damage.
StoredCheck CheckStoredAverages(std::string_view stored, const RunHeading& heading) {
  if (!heading.pointCount) return {StoredState::FOREIGN, heading.unreadable, {}};
  StoredCheck asStored = JudgeLines(stored, heading);
  if (asStored.state == StoredState::COMPLETE) return asStored;
  UndoneTransfer undone = UndoTransfer(stored);
  // With no damage found the text is unchanged, so the first verdict stands.
  if (!undone.damage.Any()) return asStored;
  StoredCheck repaired = JudgeLines(WithLastLineEnd(undone), heading);
  if (repaired.state == StoredState::COMPLETE) {
    return {StoredState::TRANSFER_DAMAGE, DamageWords(undone.damage), undone.damage};
  }
  // Otherwise the file is judged with the damage undone, for the damage does not tell
  // whether it is short or another file.
  StoredCheck judged = JudgeLines(undone.text, heading);
  // Kept beside the verdict, so that an incomplete or foreign file still names its damage.
  judged.damage = undone.damage;
  return judged;
}

std::size_t MostAveragesBytes(int pointCount) {
  averaging::RunDescription run{};
  run.pointCount = static_cast<std::int16_t>(pointCount);
  // Takes the rows from the same function as JudgeLines, so the size limit and the expected number
  // of rows cannot drift apart.
  const std::size_t rows = static_cast<std::size_t>(averaging::PointsOf(run));
  // Each line at most its length and CR CR LF.
  const std::size_t lines = 1 + averages::TITLE_LENGTH + 3 + averages::COUNT_LINE_LENGTH + 3 +
                            averages::COLUMN_HEADER.size() + 3 + rows * (averages::ROW_LENGTH + 3);
  return lines + PADDING_ALLOWANCE;
}

std::size_t LargestAveragesFile() { return MostAveragesBytes(MOST_POINTS); }

}  // namespace runfiles
