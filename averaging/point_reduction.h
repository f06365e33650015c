// The reduction of one point's sample blocks to its means and moments.
#pragma once

#include "averaging/program_data.h"

namespace averaging {

// The five results of one point, with the overflow indication; no side effects.
PointResult ReduceSamples(const SampleBlock& samples, const RunDescription& run);

// Stores point `index` (from 0) into the results; an overflow ends the run instead.
void StorePoint(const PointResult& result, int index, PointResults& results);

// Reduces point `index` (from 0) into the results; an overflow ends the run.
void ReducePoint(const SampleBlock& samples, const RunDescription& run, int index,
                 PointResults& results);

}  // namespace averaging
