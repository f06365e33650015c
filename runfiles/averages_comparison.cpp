// The verdict on a stored averages file: the same bytes, the same text after a transfer,
// or where the two part.
#include "runfiles/averages_comparison.h"

#include <cmath>

namespace runfiles {
namespace {

// Judges a stored text against the recomputed one in stages, and the first stage that settles the
// matter returns. Equal bytes come first, then equality after transfer damage is undone, then the
// header lines, then the rows. Lines are handled as views into the compared texts, and whatever
// the result keeps is copied into strings. The names here are indexed by header line, so their
// order must follow the file's.
constexpr std::array<std::string_view, averages::HEADER_LINES> HEADER_WHAT = {
    "first line", "title", "point count and frequency", "column header"};

// Lines of a CR LF text; whole tells whether the last one had its line end.
std::vector<std::string_view> CrLfLines(std::string_view text, bool& whole) {
  // The views point into the caller's text, which must outlive them. "a\r\nb\r" gives "a" and "b"
  // with whole false; "a\r\n" gives just "a" with whole true, and an empty text gives no lines
  // with whole true.
  std::vector<std::string_view> lines;
  whole = true;
  while (!text.empty()) {
    std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      // A file cut between CR and LF has its whole last line.
      if (text.back() == '\r') text.remove_suffix(1);
      lines.push_back(text);
      whole = false;
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

std::optional<double> RelativeDifference(std::string_view stored, std::string_view recomputed) {
  std::optional<double> left = averages::RowFieldValue(stored);
  std::optional<double> right = averages::RowFieldValue(recomputed);
  if (!left || !right) return std::nullopt;
  // The recomputed value is the base: stored 2.5 against 2.0 gives 0.25. A zero base can't be
  // divided by, so two zeros give 0 and anything else against zero gives no value.
  if (*right == 0.0) return *left == 0.0 ? 0.0 : std::optional<double>();
  return std::fabs(*left - *right) / std::fabs(*right);
}

void CompareRow(std::size_t point, std::string_view stored, std::string_view recomputed,
                Comparison& comparison) {
  for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
    auto which = static_cast<averages::Column>(column);
    std::string_view left = averages::RowField(stored, which);
    std::string_view right = averages::RowField(recomputed, which);
    bool lastColumn = column + 1 == averages::COLUMN_COUNT;
    // Text beyond the last field differs too; it is shown with the last field.
    if (lastColumn && stored.size() > averages::ROW_LENGTH) {
      left = stored.substr(averages::ROW_FIRST_FIELD + column * averages::ROW_FIELD_WIDTH);
    }
    // Fields are compared as text, so two spellings of the same number still count as a
    // difference, with a relative difference of 0.
    if (left == right) continue;
    if (comparison.differences.size() < DIFFERENCES_SHOWN) {
      comparison.differences.push_back(
          {point, which, std::string(left), std::string(right), RelativeDifference(left, right)});
    }
  }
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  // Indexed by the enum's value, so the names must keep the order of Verdict.
  static constexpr std::array<std::string_view, VERDICT_COUNT> NAMES = {
      "identical",        "transfer-damage", "different",
      "header-different", "truncated",       "not-recomputable"};
  return NAMES[static_cast<std::size_t>(verdict)];
}

Comparison CompareAverages(std::string_view stored, std::string_view recomputed) {
  Comparison comparison;
  if (stored == recomputed) return comparison;
  UndoneTransfer undoneTransfer = UndoTransfer(stored);
  // Noted before any further comparison, so the damage is reported beside whatever verdict
  // follows.
  comparison.damage = undoneTransfer.damage;
  std::string undone = WithLastLineEnd(undoneTransfer);
  if (undone == recomputed) {
    comparison.verdict = Verdict::TRANSFER_DAMAGE;
    return comparison;
  }
  bool storedWhole = true;
  bool recomputedWhole = true;
  std::vector<std::string_view> right = CrLfLines(recomputed, recomputedWhole);
  // A last line without its line end is whole when it is as long as the line it stands for;
  // shorter, it was cut.
  if (undoneTransfer.damage.lastLineEndMissing) {
    bool cutWhole = true;
    std::vector<std::string_view> cut = CrLfLines(undoneTransfer.text, cutWhole);
    // If the expected line has 40 characters, a stored last line of 40 lacks only its line end,
    // while one of 25 was cut and goes back to the text without a line end. The size test comes
    // first because it keeps the index into right within range.
    if (cut.size() > right.size() || cut.back().size() < right[cut.size() - 1].size()) {
      undone = undoneTransfer.text;
      comparison.damage.lastLineEndMissing = false;
    }
  }
  // Split only now that undone has its final text, because the views would not survive a later
  // assignment to it.
  std::vector<std::string_view> left = CrLfLines(undone, storedWhole);
  comparison.expectedRows =
      right.size() > averages::HEADER_LINES ? right.size() - averages::HEADER_LINES : 0;

  for (std::size_t line = 0; line < averages::HEADER_LINES && line < right.size(); ++line) {
    bool cut = line + 1 == left.size() && !storedWhole;
    // A missing line, or a cut last line that agrees as far as it goes, means truncation. Where
    // "ABCD" is expected, a cut "AB" is truncated but a cut "AX" is a differing header.
    if (line >= left.size() || (cut && right[line].starts_with(left[line]))) {
      comparison.verdict = Verdict::TRUNCATED;
      return comparison;
    }
    if (left[line] != right[line]) {
      comparison.verdict = Verdict::HEADER_DIFFERENT;
      comparison.headerLine = line + 1;
      comparison.headerWhat = HEADER_WHAT[line];
      comparison.storedLine = left[line];
      comparison.recomputedLine = right[line];
      return comparison;
    }
  }

  // A cut last line is not a whole row: with four header lines, 12 stored lines of which the last
  // is cut give 11 - 4 = 7 rows.
  std::size_t storedLines = left.size() - (storedWhole ? 0 : 1);
  comparison.storedRows =
      storedLines > averages::HEADER_LINES ? storedLines - averages::HEADER_LINES : 0;
  std::size_t shared = std::min(left.size(), right.size());
  for (std::size_t line = averages::HEADER_LINES; line < shared; ++line) {
    if (left[line] == right[line]) continue;
    bool cut = line + 1 == left.size() && !storedWhole;
    // A cut row that matches so far is not counted as differing; it already shows as a missing row
    // in storedRows.
    if (cut && right[line].starts_with(left[line])) continue;
    ++comparison.differingRows;
    CompareRow(line - averages::HEADER_LINES + 1, left[line], right[line], comparison);
  }
  comparison.extraLines = left.size() > right.size() ? left.size() - right.size() : 0;
  // Missing rows outweigh differing ones: 8 rows of 10 is truncated even if some of the 8 differ.
  // With all rows present the verdict is different, even when extra lines are the only deviation.
  comparison.verdict =
      comparison.storedRows < comparison.expectedRows ? Verdict::TRUNCATED : Verdict::DIFFERENT;
  return comparison;
}

}  // namespace runfiles
