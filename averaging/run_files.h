// The program's file readers and writer: run description, sample blocks, averages file.
#pragma once

#include "averaging/program_data.h"

namespace averaging {

// Three formatted reads on the input unit: title, count and constants, positions.
void ReadRunDescription(RunDescription& run);
// Five fixed-length record reads on the input unit, blockA to blockE.
void ReadSampleBlocks(SampleBlock& samples);
// The header lines and one row per point on the output unit; an overflow of a scaled
// value ends the run before its row is written.
void WriteAveragesFile(const RunDescription& run, const PointResults& results);

// The six values of a row, each rounded once to a 32-bit real; false on overflow.
bool ScaleRow(const RunDescription& run, const PointResults& results, int index, float row[6]);

}  // namespace averaging
