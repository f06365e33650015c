// The program's file readers and writer: run description, sample blocks, averages file.
#pragma once

#include "averaging/program_data.h"

namespace averaging {

// Three formatted reads on the input unit: title, count and constants, positions.
void ReadRunDescription(RunDescription& run);
// Five fixed-length record reads on the input unit, blockA to blockE.
void ReadSampleBlocks(SampleBlock& samples);
// Reduces up to count points from point `first` on straight from the sample file, where it
// can be mapped, into the results; returns how many (0: read them with ReadSampleBlocks).
int ReducePointsInPlace(const RunDescription& run, int first, int count, PointResults& results);
// The header lines and one row per point on the output unit; an overflow of a scaled
// value ends the run before its row is written.
void WriteAveragesFile(const RunDescription& run, const PointResults& results);

// The six values of a row, each rounded once to a 32-bit real; false on overflow.
bool ScaleRow(const RunDescription& run, const PointResults& results, int index, float row[6]);

}  // namespace averaging
