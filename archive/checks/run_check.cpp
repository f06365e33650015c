// The findings of a run check: run description, sample file, averages file.
#include "archive/checks/run_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "averages/averages_layout.h"
#include "averages/averages_reader.h"
#include "recordio/field_editing.h"
#include "runfiles/code_page_437.h"
#include "runfiles/stored_averages.h"
#include "runfiles/whole_file.h"
#include "toolos/file_names.h"

namespace archive {
namespace {

// Turns the files of one run into a list of findings, each with a level, a sentence and the points
// it concerns. CheckRun leads: it reads the run description first, because the point count found
// there decides how many points of the sample file are scanned and how large an averages file may
// be. CheckDescription, CheckSamples and CheckAverages then append to the same list in that order.
// A fault in one file does not stop the look at the others, except that samples are not scanned
// without a count. WorstLevel reduces the finished list to one level.
constexpr std::size_t MOST_RANGES_SHOWN = 6;
// Whether the averages file's count line shows the frequency as asterisks, as the program
// edits it there.
bool FrequencyShownAsAsterisks(float frequency) {
  // The value is really edited and the result searched, rather than compared with the limits of
  // ShownFrequencyRange, so a value that only rounding pushes out of the field is judged by the
  // editing itself.
  return recordio::EditFixedField(frequency, static_cast<int>(averages::FREQUENCY_WIDTH),
                                  static_cast<int>(averages::FREQUENCY_DECIMALS), 0)
             .find('*') != std::string::npos;
}

// The range that field holds, "-0.999 to 9.999": all nines, one column given to the sign.
std::string ShownFrequencyRange() {
  // One column goes to the decimal point: a width of 5 with 3 decimals leaves 5 - 1 - 3 = 1 whole
  // digit, so the upper end is 9.999.
  const std::size_t whole = averages::FREQUENCY_WIDTH - 1 - averages::FREQUENCY_DECIMALS;
  const std::string decimals = "." + std::string(averages::FREQUENCY_DECIMALS, '9');
  // The sign takes a column from the whole digits. If there was only one, none is left, and a 0 is
  // written before the point for the reader.
  const std::string negativeWhole = whole > 1 ? std::string(whole - 1, '9') : "0";
  return "-" + negativeWhole + decimals + " to " + std::string(whole, '9') + decimals;
}

// The field stays empty here; CheckDescription fills it in for the one kind of finding that has
// it.
Finding Make(Level level, std::string what, std::vector<int> points = {}) {
  return Finding{level, std::move(what), std::nullopt, std::move(points)};
}

// "point 4", "points 1-3, 7 and 9-12"; long lists are cut after a few ranges.
std::string PointList(const std::vector<int>& points) {
  // The points must be in rising order for neighbours to join into ranges. Callers pass no empty
  // list, which would give the bare word "points".
  std::vector<std::string> ranges;
  for (std::size_t i = 0; i < points.size();) {
    // The index j runs to the end of the unbroken stretch and i then jumps past it: 1, 2, 3, 7, 9,
    // 10 gives "1-3", "7" and "9-10".
    std::size_t j = i;
    while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
    ranges.push_back(std::to_string(points[i]) + (j > i ? "-" + std::to_string(points[j]) : ""));
    i = j + 1;
  }
  std::string text = points.size() == 1 ? "point " : "points ";
  std::size_t shown = std::min(ranges.size(), MOST_RANGES_SHOWN);
  for (std::size_t i = 0; i < shown; ++i) {
    // The word "and" goes before the last range of the whole list. If the list is cut, that range
    // is not reached, so commas join the shown ones and the closing "and" comes from the count of
    // the rest: of 8 ranges, 6 are shown, then "and 2 more ranges".
    if (i > 0) text += i + 1 == ranges.size() ? " and " : ", ";
    text += ranges[i];
  }
  if (shown < ranges.size())
    text += " and " + std::to_string(ranges.size() - shown) + " more ranges";
  return text;
}

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Blanks are cut from the raw bytes before decoding. A title of nothing but blanks becomes empty,
// which CheckDescription reports as blank.
std::string TrimmedTitle(const std::string& title) {
  std::size_t end = title.find_last_not_of(' ');
  return runfiles::DecodeCodePage437(end == std::string::npos ? "" : title.substr(0, end + 1));
}

std::string FieldFailureText(const runfiles::FieldFailure& failure) {
  runfiles::ErrorMeaning meaning = runfiles::MeaningOfReadError(failure.error);
  // Column 0 marks a line that is not there at all, so there is no field or text to quote. The
  // text is decoded because it holds the file's raw bytes.
  std::string where = failure.column == 0
                          ? "line " + std::to_string(failure.line) + " is missing"
                          : "line " + std::to_string(failure.line) + ", column " +
                                std::to_string(failure.column) + ", " + failure.field + " \"" +
                                runfiles::DecodeCodePage437(failure.text) + "\"";
  return where + ": the program stops with run-time error F" + std::to_string(failure.error) +
         " (" + std::string(meaning.programText) + "): " + std::string(meaning.plainWords);
}

// Steps must be strict in one direction: two equal neighbours end both rising and falling. The
// result is a single finding, a warning if the order breaks.
void CheckPositions(const std::vector<float>& positions, std::vector<Finding>& findings) {
  if (positions.empty()) return;
  auto [low, high] = std::minmax_element(positions.begin(), positions.end());
  bool rising = true;
  bool falling = true;
  std::size_t firstOutOfStep = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    rising = rising && positions[i] > positions[i - 1];
    falling = falling && positions[i] < positions[i - 1];
    // This keeps the first index at which neither direction holds any more. For 1, 2, 3, 2.5
    // falling ends at index 1 and rising at index 3, so index 3, point 4, is named. The loop
    // starts at 1, which leaves 0 free to mean not found.
    if (!rising && !falling && firstOutOfStep == 0) firstOutOfStep = i;
  }
  std::string range =
      "positions from " + ShortestDecimal(*low) + " to " + ShortestDecimal(*high) + " m";
  // A single position makes no step, so both flags are still true; it has to be caught before the
  // next branch calls it rising.
  if (positions.size() == 1) {
    findings.push_back(Make(Level::OK, "one position, " + ShortestDecimal(*low) + " m"));
  } else if (rising || falling) {
    findings.push_back(
        Make(Level::OK, range + (rising ? ", rising steadily" : ", falling steadily")));
  } else {
    // Points count from 1. Reaching this branch means the index is at least 1, so the position
    // before it exists.
    int point = static_cast<int>(firstOutOfStep) + 1;
    findings.push_back(Make(Level::WARNING,
                            range + ", neither rising nor falling steadily: point " +
                                std::to_string(point) + " is at " +
                                ShortestDecimal(positions[firstOutOfStep]) + " m after " +
                                ShortestDecimal(positions[firstOutOfStep - 1]) + " m",
                            {point}));
  }
}

// The points at which a per-point condition holds.
template <typename Condition>
std::vector<int> PointsWhere(const SampleScan& scan, Condition condition) {
  // The numbers come from the scan's own point field, not from the place in the list.
  std::vector<int> points;
  for (const PointSamples& point : scan.points) {
    if (condition(point)) points.push_back(point.point);
  }
  return points;
}

void CheckSampleValues(const SampleScan& scan, std::vector<Finding>& findings) {
  // The ranges below start from the first point, so there must be one. A run with a point count
  // below 1 has none.
  if (scan.points.empty()) return;
  // Starting from a real range avoids an invented limit that could show up in the text. Only the
  // first two blocks, U and V, are summed up this way.
  std::array<BlockRange, 2> channels = {scan.points[0].blocks[0], scan.points[0].blocks[1]};
  for (const PointSamples& point : scan.points) {
    for (std::size_t k = 0; k < channels.size(); ++k) {
      channels[k].smallest = std::min(channels[k].smallest, point.blocks[k].smallest);
      channels[k].largest = std::max(channels[k].largest, point.blocks[k].largest);
    }
  }
  findings.push_back(
      Make(Level::OK, "raw samples of U (block A) from " + std::to_string(channels[0].smallest) +
                          " to " + std::to_string(channels[0].largest) + ", of V (block B) from " +
                          std::to_string(channels[1].smallest) + " to " +
                          std::to_string(channels[1].largest)));
  // Every block is examined here, not just U and V, and each gets its own finding with its letter.
  for (std::size_t k = 0; k < BLOCKS_PER_POINT; ++k) {
    std::vector<int> stuck =
        PointsWhere(scan, [k](const PointSamples& p) { return IsStuck(p.blocks[k]); });
    if (stuck.empty()) continue;
    findings.push_back(Make(Level::WARNING,
                            std::string("block ") + BLOCK_LETTERS[k] + " stuck at one value in " +
                                PointList(stuck) + " (of " + std::to_string(scan.points.size()) +
                                "): a recording that did not run?",
                            stuck));
  }
  // One block with an extreme value is enough, and a point is listed once however many of its
  // blocks have one.
  std::vector<int> extremes = PointsWhere(scan, [](const PointSamples& p) {
    return std::any_of(p.blocks.begin(), p.blocks.end(),
                       [](const BlockRange& b) { return b.extremes > 0; });
  });
  if (!extremes.empty()) {
    findings.push_back(Make(Level::WARNING,
                            "samples at the 32-bit extremes (-2147483648 or 2147483647) in " +
                                PointList(extremes) + ": a saturated or unwritten recording?",
                            extremes));
  }
  // The limit comes from signed 32-bit arithmetic: 46340 squared is 2147395600 and fits below
  // 2147483647, while 46341 squared is 2147488281 and does not.
  std::vector<int> products =
      PointsWhere(scan, [](const PointSamples& p) { return p.wrappingProducts > 0; });
  if (!products.empty()) {
    findings.push_back(Make(Level::ERROR,
                            "samples of U or V beyond \u00b146340 in " + PointList(products) +
                                ": their squares and products wrap around in 32 bits, so the "
                                "moments of these points are not meaningful",
                            products));
  }
  for (int channel = 0; channel < 2; ++channel) {
    std::vector<int> negative = PointsWhere(scan, [channel](const PointSamples& p) {
      // The sign of the sum is the sign of the mean, so no division is needed. Samples a = 3 and 5
      // with c = 9 and 24 give terms 0 and -1, a sum of -1, and so a negative u'u'.
      return (channel == 0 ? p.uuTermSum : p.vvTermSum) < 0;
    });
    if (negative.empty()) continue;
    findings.push_back(Make(Level::ERROR,
                            std::string(channel == 0 ? "u'u'" : "v'v'") + " will be negative in " +
                                PointList(negative) + ": the mean of " +
                                (channel == 0 ? "c - a*a" : "d - b*b") +
                                " over the samples is below 0, so block " +
                                (channel == 0 ? "C" : "D") + " does not hold the squares of " +
                                (channel == 0 ? "A" : "B") + " (or they wrap around)",
                            negative));
  }
  // This is a separate test because a difference can leave the range even if the product fits: c =
  // -2147483648 with a = 1 gives -2147483649.
  std::vector<int> differences =
      PointsWhere(scan, [](const PointSamples& p) { return p.wrappingDifferences > 0; });
  if (!differences.empty()) {
    findings.push_back(Make(Level::ERROR,
                            "terms c - a\u00b2, d - b\u00b2 or e - ab beyond the 32-bit range in " +
                                PointList(differences) +
                                ": they wrap around, so the moments of these points are not "
                                "meaningful",
                            differences));
  }
}

// The labels are picked by column index, so their order must stay that of the columns of the
// averages table.
std::string ColumnLabel(std::size_t column) {
  static constexpr std::array<const char*, averages::COLUMN_COUNT> LABELS = {
      "Y", "U", "V", "u'u'", "v'v'", "u'v'"};
  return LABELS[column];
}

}  // namespace

// A value outside the named levels also reads as "ok".
std::string_view LevelName(Level level) {
  switch (level) {
    case Level::WARNING:
      return "warning";
    case Level::ERROR:
      return "error";
    case Level::OK:
    default:
      return "ok";
  }
}

std::string ShortestDecimal(float value) {
  // Plain decimals where they stay short, powers of ten beyond.
  float magnitude = std::fabs(value);
  // Zero is named on its own because it lies below the lower limit but should still be written
  // plainly. For the rest, 0.00001 up to just under 10000000 is plain, and 12500000 becomes
  // 1.25e+07.
  bool plain = magnitude == 0.0F || (magnitude >= 1e-5F && magnitude < 1e7F);
  char text[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same float, so
  // 0.1F gives 0.1 rather than 0.100000001.
  std::to_chars_result result =
      std::to_chars(text, text + sizeof text, value,
                    plain ? std::chars_format::fixed : std::chars_format::scientific);
  // The characters are not ended by a null, so the length must come from the returned pointer.
  return std::string(text, result.ptr);
}

// This relies on the values of Level rising with severity. A check without findings counts as OK.
Level WorstLevel(const RunCheck& check) {
  Level worst = Level::OK;
  for (const Finding& finding : check.findings) worst = std::max(worst, finding.level);
  return worst;
}

// A reading can break off part way, so whatever was read before the failure is still reported, and
// the failure follows it.
void CheckDescription(const runfiles::DescriptionReading& reading, std::vector<Finding>& findings) {
  if (!reading.title.empty()) {
    std::string title = TrimmedTitle(reading.title);
    findings.push_back(Make(Level::OK, title.empty() ? "title blank" : "title \"" + title + "\""));
  }
  // The count and the constants are reported together, and the constants are looked at only when
  // the count was read.
  if (reading.countRead) {
    int count = reading.pointCount;
    if (count < 1) {
      findings.push_back(
          Make(Level::ERROR, "point count " + std::to_string(count) +
                                 ": the program accepts it, reads no samples and writes an "
                                 "averages file without rows"));
    } else {
      findings.push_back(
          Make(Level::OK, Plural(static_cast<std::uint64_t>(count), "point", "points")));
    }
    std::string constants;
    for (std::size_t i = 0; i < runfiles::CONSTANT_COUNT; ++i) {
      constants += (i == 0 ? "" : ", ") + std::string(runfiles::CONSTANT_NAMES[i]) + " " +
                   ShortestDecimal(reading.constants[i]);
    }
    findings.push_back(Make(Level::OK, constants));
    // Only an exact zero counts; a tiny factor still passes without a remark.
    if (reading.constants[runfiles::COUNT_FACTOR_INDEX] == 0.0F) {
      findings.push_back(Make(Level::WARNING,
                              "count factor 0: every velocity is minus its offset and every "
                              "moment is 0"));
    }
    float frequency = reading.constants[runfiles::FREQUENCY_INDEX];
    if (FrequencyShownAsAsterisks(frequency)) {
      findings.push_back(Make(Level::WARNING, "frequency " + ShortestDecimal(frequency) +
                                                  ": the averages file shows it as " +
                                                  std::string(averages::FREQUENCY_WIDTH, '*') +
                                                  " (it holds " + ShownFrequencyRange() +
                                                  "; kHz given as Hz?)"));
    }
  }
  // The failure goes into the finding twice, as a sentence and as data for the JSON output.
  // Returning here leaves the positions unjudged, since the reading did not get through all its
  // fields.
  if (reading.failure) {
    Finding finding = Make(Level::ERROR, FieldFailureText(*reading.failure));
    finding.field = reading.failure;
    findings.push_back(std::move(finding));
    return;
  }
  CheckPositions(reading.positions, findings);
}

// The size is compared first, then the values. The point count is the one in the description, even
// where the scan was held to fewer points.
void CheckSamples(const SampleScan& scan, int pointCount, std::vector<Finding>& findings) {
  if (!scan.readable) {
    findings.push_back(Make(Level::ERROR, "the sample file cannot be read (" + scan.reason + ")"));
    return;
  }
  // A negative count cast straight to an unsigned type would become huge and make every file look
  // too short, so it is taken as 0.
  std::uint64_t points = pointCount < 1 ? 0 : static_cast<std::uint64_t>(pointCount);
  std::uint64_t needed = points * POINT_BYTES;
  std::string holds = "the sample file holds " + Plural(scan.bytes, "byte", "bytes");
  if (scan.bytes < needed) {
    // Whole points in the file, plus one, is the first that cannot be read in full: a file of
    // three and a half points gives 3 + 1 = point 4, even though half of it is there.
    std::uint64_t firstUnread = scan.bytes / POINT_BYTES + 1;
    findings.push_back(Make(Level::ERROR,
                            holds + ", the run needs " + std::to_string(needed) + " (" +
                                std::to_string(POINT_BYTES) + " per point): point " +
                                std::to_string(firstUnread) +
                                " cannot be read, and the program stops with run-time error "
                                "F6501 (end of file encountered)",
                            {static_cast<int>(firstUnread)}));
  } else if (scan.bytes > needed) {
    // The surplus is counted in blocks, with any remainder in bytes, since a surplus need not make
    // up whole points.
    std::uint64_t surplus = scan.bytes - needed;
    std::string what = holds + ", " +
                       Plural(surplus / BLOCK_BYTES, "surplus record", "surplus records") +
                       (surplus % BLOCK_BYTES != 0
                            ? " and " + Plural(surplus % BLOCK_BYTES, "byte", "bytes") + " more"
                            : "") +
                       " after the last point";
    // A length that divides evenly into points could be a complete sample file, such as one of 8
    // points where 5 are needed. A remainder rules that out, so the wording differs.
    if (scan.bytes % POINT_BYTES == 0) {
      what += ": the samples of " + Plural(scan.bytes / POINT_BYTES, "point", "points") +
              ", so probably the sample file of another run";
    } else {
      what += ": probably not this run's sample file";
    }
    findings.push_back(Make(Level::WARNING, what));
  } else if (needed > 0) {
    // A run that needs nothing and has an empty file gets no line here.
    findings.push_back(
        Make(Level::OK, holds + ", exactly what " + Plural(points, "point needs", "points need")));
  }
  // This also runs after a wrong size, so the points that were scanned are still judged.
  CheckSampleValues(scan, findings);
}

// The reading may be null, in which case the table is judged by itself and not compared with the
// run.
void CheckAverages(std::string_view averagesText, const runfiles::DescriptionReading* reading,
                   std::vector<Finding>& findings) {
  averages::ParseResult parsed = averages::ParseAverages(averagesText);
  if (parsed.error) {
    findings.push_back(Make(Level::ERROR, "the averages file is malformed: line " +
                                              std::to_string(parsed.error->lineNumber) + ": " +
                                              parsed.error->message));
    return;
  }
  const averages::AveragesFile& file = parsed.file;
  // The titles are compared only if the counts do not already disagree, so a file from another run
  // gives one finding here, not two.
  if (reading != nullptr && reading->countRead && file.pointCount != reading->pointCount) {
    findings.push_back(Make(
        Level::ERROR, "the averages file has " + std::to_string(file.pointCount) +
                          " points, the run description " + std::to_string(reading->pointCount) +
                          ": it was not made from this run"));
  } else if (reading != nullptr && !reading->title.empty() &&
             TrimmedTitle(reading->title) != runfiles::DecodeCodePage437(file.title)) {
    findings.push_back(
        Make(Level::WARNING, "the averages file's title differs from the run description's"));
  }
  std::vector<int> stars;
  std::string starColumns;
  std::array<std::vector<int>, 2> negative;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    int point = static_cast<int>(i) + 1;
    const averages::ProfileRow& row = file.rows[i];
    bool starred = false;
    for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
      // In a table that parsed, a missing value means that the field shows asterisks.
      if (row.values[column]) continue;
      starred = true;
      std::string label = ColumnLabel(column);
      // Plain text search is enough to list each column once, as no label contains another: "U"
      // and "u'u'" differ in case. The names come in the order in which they are first met, row by
      // row.
      if (starColumns.find(label) == std::string::npos) {
        starColumns += (starColumns.empty() ? "" : ", ") + label;
      }
    }
    if (starred) stars.push_back(point);
    for (std::size_t k = 0; k < negative.size(); ++k) {
      // Adding k relies on the v'v' column following directly after the u'u' column.
      const std::optional<double>& variance = row.values[averages::UU + k];
      if (variance && *variance < 0.0) negative[k].push_back(point);
    }
  }
  if (!file.frequency) {
    findings.push_back(Make(Level::WARNING, "the averages file shows the frequency as " +
                                                std::string(averages::FREQUENCY_WIDTH, '*')));
  }
  if (!stars.empty()) {
    findings.push_back(Make(Level::WARNING,
                            "the averages file shows asterisks (a value too large for its "
                            "field) for " +
                                starColumns + " in " + PointList(stars),
                            stars));
  }
  for (std::size_t k = 0; k < negative.size(); ++k) {
    if (negative[k].empty()) continue;
    findings.push_back(Make(Level::ERROR,
                            std::string(k == 0 ? "u'u'" : "v'v'") + " negative in " +
                                PointList(negative[k]) +
                                " of the averages file: a variance cannot be negative; the "
                                "samples wrap around or do not belong together",
                            negative[k]));
  }
  // This line speaks of the values only, so it can appear beside a finding that the point count or
  // the title does not match.
  if (stars.empty() && negative[0].empty() && negative[1].empty() && file.frequency) {
    findings.push_back(Make(
        Level::OK,
        "averages file of " + Plural(file.rows.size(), "point", "points") + ", every value shown"));
  }
}

RunCheck CheckRun(const RunFiles& files) {
  RunCheck check;
  check.run = files.label;
  // The description's text is kept beyond its own check because the stored averages are later
  // compared with the run heading read from it. It is empty when the run has no description file.
  std::string text;
  std::string reason;
  // A known problem is recorded, but whatever files are there are still checked.
  if (!files.problem.empty()) {
    check.findings.push_back(Make(Level::ERROR, "not run (" + files.problem + ")"));
  }
  if (files.description.empty()) {
    check.findings.push_back(Make(Level::ERROR, "no run description file"));
  } else if (!runfiles::ReadWholeFile(files.description, runfiles::MOST_DESCRIPTION_BYTES, text,
                                      reason)) {
    check.findings.push_back(
        Make(Level::ERROR, "the run description cannot be read (" + reason + ")"));
  } else {
    check.description = runfiles::ReadDescriptionText(text);
    CheckDescription(*check.description, check.findings);
  }
  // The description may be absent, or present but broken off before its count, and both cases
  // leave the count unknown.
  bool countKnown = check.description && check.description->countRead;
  if (files.samples.empty()) {
    check.findings.push_back(Make(Level::ERROR, "no sample file"));
  } else if (countKnown) {
    // The scan is capped at MOST_POINTS, so an absurd count cannot ask for endless reading, while
    // CheckSamples gets the uncapped count to work out how many bytes the run needs.
    check.samples = ScanSampleFile(
        files.samples, std::min<int>(check.description->pointCount, runfiles::MOST_POINTS));
    CheckSamples(*check.samples, check.description->pointCount, check.findings);
  }
  // A missing averages file is a normal state, unlike a missing description or sample file, so it
  // does not raise the level.
  if (files.averages.empty()) {
    check.findings.push_back(Make(Level::OK, "not averaged yet: no averages file"));
  } else {
    std::string averages;
    // A file larger than any averages file of the run is refused before it is read.
    std::size_t largest = countKnown ? runfiles::MostAveragesBytes(check.description->pointCount)
                                     : runfiles::LargestAveragesFile();
    if (!runfiles::ReadWholeFile(files.averages, largest, averages, reason)) {
      check.findings.push_back(
          Make(Level::ERROR, "the averages file cannot be read (" + reason + ")"));
    } else {
      // The description is passed as a pointer so that its absence can be told apart from one that
      // was read only in part.
      CheckAverages(averages, check.description ? &*check.description : nullptr, check.findings);
      // The damage of a transfer, in the words that average and verify use for it.
      runfiles::StoredCheck stored =
          runfiles::CheckStoredAverages(averages, runfiles::ReadRunHeading(text));
      // Only this state adds a finding here; the others are passed over.
      if (stored.state == runfiles::StoredState::TRANSFER_DAMAGE) {
        check.findings.push_back(
            Make(Level::WARNING, "the averages file has transfer damage (" + stored.detail + ")"));
      }
    }
  }
  return check;
}

}  // namespace archive
