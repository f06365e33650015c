// The averaging program's data: the run description, one point's sample blocks, the
// results, and the constants that size them.
#pragma once

#include <cstdint>

#include "recordio/recordio.h"

namespace averaging {

constexpr recordio::UnitNumber INPUT_UNIT = 12;
constexpr recordio::UnitNumber OUTPUT_UNIT = 13;

constexpr int FILE_NAME_LENGTH = 10;
constexpr int TITLE_LENGTH = 80;
constexpr int SAMPLES_PER_POINT = 512;
constexpr int SAMPLE_RECORD_LENGTH = SAMPLES_PER_POINT * 4;
// The point count is read from three columns, so no run can ask for more than 999
// points; the tables hold every one of them (the original tables held 35).
constexpr int MAX_POINTS = 999;

struct RunDescription {
  char title[TITLE_LENGTH];
  std::int16_t pointCount;
  float uOffset;
  float vOffset;
  float uFactor;
  float vFactor;
  float countFactor;
  float frequency;
  float positions[MAX_POINTS];
};

struct SampleBlock {
  std::int32_t blockA[SAMPLES_PER_POINT];
  std::int32_t blockB[SAMPLES_PER_POINT];
  std::int32_t blockC[SAMPLES_PER_POINT];
  std::int32_t blockD[SAMPLES_PER_POINT];
  std::int32_t blockE[SAMPLES_PER_POINT];
};

// The blocks of one point, each one record of the sample file.
constexpr int BLOCKS_PER_POINT = static_cast<int>(sizeof(SampleBlock) / SAMPLE_RECORD_LENGTH);

// One point's five means, as the tables keep them.
struct StoredPoint {
  float u;
  float v;
  float uu;
  float vv;
  float uv;
};

// Point by point, so that a short run touches one page of the tables, not one per quantity.
struct PointResults {
  StoredPoint points[MAX_POINTS];
};

// One point's five results, and whether any of them left the 32-bit real range.
struct PointResult {
  float u = 0.0F;
  float v = 0.0F;
  float uu = 0.0F;
  float vv = 0.0F;
  float uv = 0.0F;
  bool overflow = false;
};

// The number of points that a run description asks for, as the loops use it.
inline int PointsOf(const RunDescription& run) {
  return run.pointCount < 1 ? 0 : (run.pointCount > MAX_POINTS ? MAX_POINTS : run.pointCount);
}

}  // namespace averaging
