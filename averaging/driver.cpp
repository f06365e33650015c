// The straight-line driver: three file names, the run description, every point's
// samples and reduction, the averages file, and the stop.
#include "averaging/driver.h"

#include "averaging/point_reduction.h"
#include "averaging/program_formats.h"
#include "averaging/run_files.h"
#include "recordio/recordio.h"

namespace averaging {

namespace {

// The program's data lives for the whole run; one sample block serves every point.
RunDescription runDescription;
SampleBlock sampleBlock;
PointResults pointResults;
// Shared by all three prompts: each answer overwrites the last, so a file must be opened before
// the next name is asked for.
char fileName[FILE_NAME_LENGTH];

void AskForName(recordio::RecordFormat prompt) {
  recordio::WriteFormatted(recordio::DEFAULT_UNIT, prompt, {});
  const recordio::InputVariable name[] = {
      recordio::CharacterVariables(fileName, 1, FILE_NAME_LENGTH)};
  recordio::ReadFormatted(recordio::DEFAULT_UNIT, FILE_NAME_FORMAT, name);
}

// A view of the whole fixed-length buffer, not a copy; its length does not depend on what was
// typed.
std::string_view FileName() { return {fileName, FILE_NAME_LENGTH}; }

}  // namespace

void RunAveraging() {
  AskForName(RUN_DESCRIPTION_PROMPT);
  recordio::OpenUnit(INPUT_UNIT, FileName(),
                     {recordio::Access::SEQUENTIAL, recordio::Form::FORMATTED, std::nullopt,
                      recordio::Status::OLD});
  ReadRunDescription(runDescription);
  // The sample file is opened on this same unit, so the description must be closed first.
  recordio::CloseUnit(INPUT_UNIT);

  AskForName(SAMPLE_FILE_PROMPT);
  recordio::OpenUnit(INPUT_UNIT, FileName(),
                     {recordio::Access::DIRECT, recordio::Form::UNFORMATTED, SAMPLE_RECORD_LENGTH,
                      recordio::Status::OLD});
  const int points = PointsOf(runDescription);
  int index = 0;
  // Starting taken at 1 only lets the loop begin. With 10 points, a call that takes 6 and then one
  // that takes 0 leave index at 6, and the loop below reduces points 6 to 9.
  for (int taken = 1; index < points && taken > 0; index += taken) {
    taken = ReducePointsInPlace(runDescription, index, points - index, pointResults);
  }
  for (; index < points; ++index) {
    // Each read reuses the one block, so a point must be reduced before the next is read.
    ReadSampleBlocks(sampleBlock);
    ReducePoint(sampleBlock, runDescription, index, pointResults);
  }
  recordio::CloseUnit(INPUT_UNIT);

  // The output name is asked for only once every point is reduced, so a run that ends earlier
  // opens no averages file.
  AskForName(AVERAGES_FILE_PROMPT);
  recordio::OpenUnit(OUTPUT_UNIT, FileName(),
                     {recordio::Access::SEQUENTIAL, recordio::Form::FORMATTED, std::nullopt,
                      recordio::Status::NEW});
  WriteAveragesFile(runDescription, pointResults);
  recordio::CloseUnit(OUTPUT_UNIT);

  // RunAveraging is declared noreturn, so control must not come back from this call.
  recordio::StopRun();
}

}  // namespace averaging
