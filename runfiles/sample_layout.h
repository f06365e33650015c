// The sample file's layout: for each point, one fixed-length record per block, each of
// little-endian 32-bit samples, as the program reads it.
#pragma once

#include <cstdint>

#include "averaging/program_data.h"

namespace runfiles {

constexpr int SAMPLES_PER_BLOCK = averaging::SAMPLES_PER_POINT;
constexpr int BLOCKS_PER_POINT = averaging::BLOCKS_PER_POINT;
constexpr int SAMPLE_BYTES = averaging::SAMPLE_RECORD_LENGTH / averaging::SAMPLES_PER_POINT;
constexpr std::uint64_t BLOCK_BYTES = averaging::SAMPLE_RECORD_LENGTH;
constexpr std::uint64_t POINT_BYTES = BLOCK_BYTES * BLOCKS_PER_POINT;
static_assert(SAMPLE_BYTES == sizeof(std::int32_t));

}  // namespace runfiles
