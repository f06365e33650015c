// Reading one point's five sample blocks, one record each, or reducing points straight from
// the sample file where it is mapped.
#include <algorithm>

#include "averaging/point_reduction.h"
#include "averaging/run_files.h"
#include "recordio/recordio.h"

namespace averaging {

namespace {

constexpr int RECORDS_PER_POINT = 5;
// A point's five records lie in the file one after the other, as the block holds them.
static_assert(sizeof(SampleBlock) == RECORDS_PER_POINT * SAMPLE_RECORD_LENGTH);

// Points reduced per window of the file; their results wait here until the window holds.
constexpr int POINTS_PER_WINDOW = 64;

struct WindowReduction {
  const RunDescription* run;
  PointResult results[POINTS_PER_WINDOW];
};

void ReduceWindow(void* context, const unsigned char* points, std::size_t count) {
  auto& reduction = *static_cast<WindowReduction*>(context);
  for (std::size_t k = 0; k < count; ++k) {
    // The mapping starts at a page and every point at a multiple of its own size, so the
    // samples are aligned as the block's.
    const auto* samples = reinterpret_cast<const SampleBlock*>(points + k * sizeof(SampleBlock));
    reduction.results[k] = ReduceSamples(*samples, *reduction.run);
  }
}

}  // namespace

void ReadSampleBlocks(SampleBlock& samples) {
  std::int32_t* blocks[] = {samples.blockA, samples.blockB, samples.blockC, samples.blockD,
                            samples.blockE};
  for (std::int32_t* block : blocks) {
    const recordio::RecordItem item[] = {{block, sizeof samples.blockA}};
    recordio::ReadFixedRecord(INPUT_UNIT, item);
  }
}

int ReducePointsInPlace(const RunDescription& run, int first, int count, PointResults& results) {
  WindowReduction reduction{&run, {}};
  const auto taken = static_cast<int>(recordio::TakeRecordGroupsInPlace(
      INPUT_UNIT, SAMPLE_RECORD_LENGTH, RECORDS_PER_POINT,
      static_cast<std::size_t>(std::clamp(count, 0, POINTS_PER_WINDOW)), ReduceWindow, &reduction));
  // In the order of reading: an overflow ends the run before the next point counts.
  for (int k = 0; k < taken; ++k) StorePoint(reduction.results[k], first + k, results);
  return taken;
}

}  // namespace averaging
