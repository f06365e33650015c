// Writing the averages file: title, count line, column header and one row per point.
#include <cmath>

#include "averaging/program_formats.h"
#include "averaging/run_files.h"
#include "recordio/recordio.h"

namespace averaging {

namespace {

constexpr float METRES_TO_MILLIMETRES = 1000.0F;
// Second moments carry the length unit squared, so their factor is 1000 x 1000: 0.0025 in square
// metres becomes 2500 in square millimetres.
constexpr float SQUARE_METRES_TO_SQUARE_MILLIMETRES = 1000000.0F;

// The exact product rounded once to a 32-bit real.
inline float Scaled(float value, float factor, bool& overflow) {
  // Two 24-bit significands multiply to at most 48 bits, which a double holds exactly, so the cast
  // back to float is the only step that rounds.
  const float product = static_cast<float>(static_cast<double>(value) * factor);
  // The flag is set but never cleared here, so one flag can gather the outcome of several calls.
  if (std::isinf(product)) overflow = true;
  return product;
}

}  // namespace

// Fills all six columns even when one overflows, and returns false if any scaled value is
// infinite. The index is not checked, so the caller must keep it below the point count.
bool ScaleRow(const RunDescription& run, const PointResults& results, int index, float row[6]) {
  bool overflow = false;
  const StoredPoint& point = results.points[index];
  row[0] = Scaled(run.positions[index], METRES_TO_MILLIMETRES, overflow);
  row[1] = Scaled(point.u, METRES_TO_MILLIMETRES, overflow);
  row[2] = Scaled(point.v, METRES_TO_MILLIMETRES, overflow);
  row[3] = Scaled(point.uu, SQUARE_METRES_TO_SQUARE_MILLIMETRES, overflow);
  row[4] = Scaled(point.vv, SQUARE_METRES_TO_SQUARE_MILLIMETRES, overflow);
  row[5] = Scaled(point.uv, SQUARE_METRES_TO_SQUARE_MILLIMETRES, overflow);
  return !overflow;
}

void WriteAveragesFile(const RunDescription& run, const PointResults& results) {
  using recordio::OutputValue;
  const OutputValue title[] = {recordio::CharacterValues(run.title, TITLE_LENGTH, 1)};
  recordio::WriteFormatted(OUTPUT_UNIT, TITLE_FORMAT, title);

  // The count goes out as the run states it, while the number of rows comes from PointsOf.
  const OutputValue countLine[] = {recordio::IntegerValues(&run.pointCount, 1),
                                   recordio::RealValues(&run.frequency, 1)};
  recordio::WriteFormatted(OUTPUT_UNIT, COUNT_LINE_FORMAT, countLine);

  recordio::WriteFormatted(OUTPUT_UNIT, COLUMN_HEADER_FORMAT, {});

  const int points = PointsOf(run);
  for (int index = 0; index < points; ++index) {
    float row[6];
    // An overflow is reported before its row is written, at most once for a row however many
    // columns overflowed.
    if (!ScaleRow(run, results, index, row)) {
      recordio::ReportArithmeticFault(recordio::OVERFLOW_FAULT);
    }
    const OutputValue values[] = {recordio::RealValues(row, 6)};
    recordio::WriteFormatted(OUTPUT_UNIT, ROW_FORMAT, values);
  }
}

}  // namespace averaging
