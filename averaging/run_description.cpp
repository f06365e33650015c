// Reading the run description file: title, point count, constants and positions.
#include "averaging/program_formats.h"
#include "averaging/run_files.h"
#include "recordio/recordio.h"

namespace averaging {

// The reads share one unit and each continues after the last, so their order is the file's order;
// pointCount must be known before the positions are sized.
void ReadRunDescription(RunDescription& run) {
  using recordio::InputVariable;
  const InputVariable title[] = {recordio::CharacterVariables(run.title, TITLE_LENGTH, 1)};
  recordio::ReadFormatted(INPUT_UNIT, TITLE_FORMAT, title);

  // In file order, matched one by one with the six real fields after the count.
  float* constants[] = {&run.uOffset, &run.vOffset,     &run.uFactor,
                        &run.vFactor, &run.countFactor, &run.frequency};
  const InputVariable countAndConstants[] = {
      recordio::IntegerVariables(&run.pointCount, 1), recordio::RealVariables(constants[0], 1),
      recordio::RealVariables(constants[1], 1),       recordio::RealVariables(constants[2], 1),
      recordio::RealVariables(constants[3], 1),       recordio::RealVariables(constants[4], 1),
      recordio::RealVariables(constants[5], 1)};
  recordio::ReadFormatted(INPUT_UNIT, CONSTANTS_FORMAT, countAndConstants);

  // PointsOf keeps the count within 0 to 999, the array's size. Ten points take seven values from
  // one record and three from the next.
  const InputVariable positions[] = {
      recordio::RealVariables(run.positions, static_cast<std::size_t>(PointsOf(run)))};
  recordio::ReadFormatted(INPUT_UNIT, POSITIONS_FORMAT, positions);
}

}  // namespace averaging
