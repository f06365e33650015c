// Fuzz target: the judgement of a stored averages file (average's classifier, verify's
// comparison) and the averages-file reader, on arbitrary bytes and on true files with the
// damage that copies, transfers and cut writes do.
//
// Input layout (every field reads as zero or empty past the end of the input):
//   byte 0      bit 0: 0 the rest is the stored file, judged against a run of byte 1 % 41
//               points with a blank title; 1 a true file is made and damaged:
//   byte 1      the point count, % 41
//   bytes 2-81  the title (CR and LF become blanks)
//   then        4 bytes of frequency and 6 x 4 bytes per row, each a 32-bit real
//   then        the damage: one byte of kinds (bit 0 LF line ends, bit 1 CR CR LF line ends,
//               bit 2 cut short, bit 3 a byte changed in a whole line, bit 4 trailing
//               Ctrl-Z, bit 5 NUL padding), two bytes where the file is cut, two bytes
//               which byte is changed, one byte of padding length
//
// Properties: nothing crashes; on a damaged true file the classifier's state, its damage
// kinds and verify's verdict are those of a plain model of the damage done: untouched is
// complete and identical; only line ends, padding or the last line end lost is transfer
// damage; cut short is incomplete and truncated; a changed byte is foreign, and
// header-different or different (truncated when also cut short).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "averages/averages_layout.h"
#include "averages/averages_reader.h"
#include "fuzz/fuzz_support.h"
#include "recordio/field_editing.h"
#include "runfiles/averages_comparison.h"
#include "runfiles/stored_averages.h"

namespace {

constexpr int MOST_POINTS_MADE = 40;

// A finite 32-bit real, as the program writes no other.
float Real(fuzzing::ByteReader& input) {
  std::uint32_t bits = input.LittleEndian(4);
  float value = 0.0F;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) ? value : 0.0F;
}

// Every CR LF made lineEnd.
std::string WithLineEnds(const std::string& text, const std::string& lineEnd) {
  std::string result;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") == 0) {
      result += lineEnd;
      ++at;
    } else {
      result += text[at];
    }
  }
  return result;
}

std::string TrueFile(const std::string& title, int points, float frequency,
                     fuzzing::ByteReader& input) {
  std::string text = "\r\n" + title + "\r\n";
  text += recordio::EditIntegerField(points, static_cast<int>(averages::COUNT_WIDTH));
  text += averages::COUNT_LITERAL;
  text += recordio::EditFixedField(frequency, static_cast<int>(averages::FREQUENCY_WIDTH), 3, 0);
  text += std::string(averages::HERTZ_LITERAL) + "\r\n";
  text += std::string(averages::COLUMN_HEADER) + "\r\n";
  for (int point = 0; point < points; ++point) {
    text += ' ';
    for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
      text +=
          recordio::EditExponentField(Real(input), static_cast<int>(averages::ROW_FIELD_WIDTH), 4);
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ByteReader input(data, size);
  const bool damageTrueFile = (input.Byte() & 1) != 0;
  const int points = input.Byte() % (MOST_POINTS_MADE + 1);
  runfiles::RunHeading heading;
  heading.pointCount = points;
  if (!damageTrueFile) {
    heading.title = std::string(averages::TITLE_LENGTH, ' ');
    const std::string stored = input.Rest();
    runfiles::CheckStoredAverages(stored, heading);
    averages::ParseAverages(stored);
    runfiles::CompareAverages(stored, stored + "\r\n");
    return 0;
  }
  for (std::size_t i = 0; i < averages::TITLE_LENGTH; ++i) {
    char c = static_cast<char>(input.Byte());
    heading.title += c == '\r' || c == '\n' ? ' ' : c;
  }
  const float frequency = Real(input);
  const std::string good = TrueFile(heading.title, points, frequency, input);
  const std::uint8_t kinds = input.Byte();
  const std::size_t cutAt = input.LittleEndian(2) % (good.size() + 1);
  const std::size_t changeAt = input.LittleEndian(2) % good.size();
  const std::size_t padding = 1 + input.Byte() % 64;

  // The model: what was done decides the verdict.
  const bool lineFeeds = (kinds & 1) != 0;
  const bool doubledCr = !lineFeeds && (kinds & 2) != 0;
  const bool cut = (kinds & 4) != 0 && cutAt < good.size();
  const std::size_t kept = cut ? cutAt : good.size();
  // A change counts only in a line that is whole in the cut file, and never in the
  // frequency, which nothing checks against the run.
  std::size_t lineStart = good.rfind('\n', changeAt == 0 ? 0 : changeAt - 1);
  lineStart = changeAt == 0 || lineStart == std::string::npos ? 0 : lineStart + 1;
  const std::size_t lineEnd = good.find('\n', changeAt);
  std::size_t line = 0;
  for (std::size_t at = 0; at < lineStart; ++at) line += good[at] == '\n' ? 1U : 0U;
  const bool inFrequency = line == 2 && changeAt - lineStart >= averages::FREQUENCY_COLUMN &&
                           changeAt - lineStart < averages::HERTZ_COLUMN;
  const bool changed = (kinds & 8) != 0 && good[changeAt] != '\r' && good[changeAt] != '\n' &&
                       lineEnd < kept && !inFrequency;
  const bool ctrlZ = (kinds & 16) != 0;
  const bool nul = (kinds & 32) != 0;

  std::string stored = good;
  if (changed) stored[changeAt] = stored[changeAt] == 'Z' ? 'Y' : 'Z';
  stored.resize(kept);
  if (lineFeeds) stored = WithLineEnds(stored, "\n");
  if (doubledCr) stored = WithLineEnds(stored, "\r\r\n");
  if (ctrlZ) stored += std::string(padding, '\x1a');
  if (nul) stored += std::string(padding, '\0');

  // Cut within the last line end, everything is still there.
  const bool lastLineEndLost = cut && kept + 2 >= good.size();
  const bool shortened = cut && !lastLineEndLost;
  runfiles::StoredCheck check = runfiles::CheckStoredAverages(stored, heading);
  runfiles::Comparison comparison = runfiles::CompareAverages(stored, good);
  const std::string evidence = std::to_string(kinds) + " cut " + std::to_string(kept) + " of " +
                               std::to_string(good.size()) + " change " + std::to_string(changeAt) +
                               ": " + check.detail;
  if (changed) {
    fuzzing::Require(check.state == runfiles::StoredState::FOREIGN, "a changed byte is foreign",
                     evidence);
    runfiles::Verdict expected = line < averages::HEADER_LINES ? runfiles::Verdict::HEADER_DIFFERENT
                                 : shortened                   ? runfiles::Verdict::TRUNCATED
                                                               : runfiles::Verdict::DIFFERENT;
    fuzzing::Require(comparison.verdict == expected, "verify's verdict on a changed byte",
                     evidence);
  } else if (shortened) {
    fuzzing::Require(check.state == runfiles::StoredState::INCOMPLETE, "a cut file is incomplete",
                     evidence);
    fuzzing::Require(comparison.verdict == runfiles::Verdict::TRUNCATED,
                     "verify calls a cut file truncated", evidence);
  } else if (!lineFeeds && !doubledCr && !ctrlZ && !nul && !lastLineEndLost) {
    fuzzing::Require(check.state == runfiles::StoredState::COMPLETE, "the true file is complete",
                     evidence);
    fuzzing::Require(comparison.verdict == runfiles::Verdict::IDENTICAL,
                     "the true file is identical", evidence);
  } else {
    fuzzing::Require(check.state == runfiles::StoredState::TRANSFER_DAMAGE,
                     "only a transfer's damage is transfer damage", evidence);
    fuzzing::Require(comparison.verdict == runfiles::Verdict::TRANSFER_DAMAGE,
                     "verify calls it transfer damage", evidence);
    const runfiles::TransferDamage& damage = check.damage;
    fuzzing::Require(damage.lineFeedEnds == (lineFeeds && kept > 1) &&
                         damage.doubledCarriageReturns == (doubledCr && kept > 1) &&
                         damage.trailingCtrlZ == ctrlZ && damage.nulPadding == nul &&
                         damage.lastLineEndMissing == lastLineEndLost,
                     "the damage found is the damage done", evidence);
  }
  averages::ParseResult parsed = averages::ParseAverages(good);
  fuzzing::Require(!parsed.error && parsed.file.rows.size() == static_cast<std::size_t>(points),
                   "the reader reads the true file", parsed.error ? parsed.error->message : "");
  averages::ParseAverages(stored);
  return 0;
}
