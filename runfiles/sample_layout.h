// The sample file's layout: for each point, one fixed-length record per block, each of
// little-endian 32-bit samples, as the program reads it.
#pragma once

#include <cstdint>
#include <string>

#include "averaging/program_data.h"

namespace runfiles {

constexpr int SAMPLES_PER_BLOCK = averaging::SAMPLES_PER_POINT;
constexpr int BLOCKS_PER_POINT = averaging::BLOCKS_PER_POINT;
constexpr int SAMPLE_BYTES = averaging::SAMPLE_RECORD_LENGTH / averaging::SAMPLES_PER_POINT;
constexpr std::uint64_t BLOCK_BYTES = averaging::SAMPLE_RECORD_LENGTH;
constexpr std::uint64_t POINT_BYTES = BLOCK_BYTES * BLOCKS_PER_POINT;
static_assert(SAMPLE_BYTES == sizeof(std::int32_t));

// A sample from its bytes in the file, least significant first.
inline std::int32_t SampleFromBytes(const unsigned char* bytes) {
  std::uint32_t value = 0;
  for (int k = SAMPLE_BYTES - 1; k >= 0; --k) value = value << 8 | bytes[k];
  return static_cast<std::int32_t>(value);
}

// The bytes of a sample as the file holds them, appended.
inline void AppendSampleBytes(std::string& bytes, std::int32_t sample) {
  const auto bits = static_cast<std::uint32_t>(sample);
  for (int k = 0; k < SAMPLE_BYTES; ++k)
    bytes.push_back(static_cast<char>((bits >> (8 * k)) & 0xFFU));
}

}  // namespace runfiles
