// Reading one point's five sample blocks, one record each.
#include "averaging/run_files.h"
#include "recordio/recordio.h"

namespace averaging {

void ReadSampleBlocks(SampleBlock& samples) {
  std::int32_t* blocks[] = {samples.blockA, samples.blockB, samples.blockC, samples.blockD,
                            samples.blockE};
  for (std::int32_t* block : blocks) {
    const recordio::RecordItem item[] = {{block, sizeof samples.blockA}};
    recordio::ReadFixedRecord(INPUT_UNIT, item);
  }
}

}  // namespace averaging
