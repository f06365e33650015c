// What a sample file holds for each point: the range of every block and the samples that
// the averaging cannot take as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runfiles/sample_layout.h"

namespace archive {

using runfiles::BLOCK_BYTES;
using runfiles::BLOCKS_PER_POINT;
using runfiles::POINT_BYTES;
using runfiles::SAMPLE_BYTES;
using runfiles::SAMPLES_PER_BLOCK;

// Above this, a sample's square no longer fits a 32-bit integer: 46341^2 > 2^31 - 1.
constexpr std::int32_t LARGEST_SQUARABLE = 46340;

// Block A holds the U channel's samples and block B the V channel's; C, D and E the
// sums of their squares and products that the moments are formed from.
constexpr std::array<char, BLOCKS_PER_POINT> BLOCK_LETTERS = {'A', 'B', 'C', 'D', 'E'};

struct BlockRange {
  std::int32_t smallest = 0;
  std::int32_t largest = 0;
  int extremes = 0;  // samples at -2^31 or 2^31 - 1
};

struct PointSamples {
  int point = 0;  // 1-based
  std::array<BlockRange, BLOCKS_PER_POINT> blocks{};
  // Samples of A or B beyond LARGEST_SQUARABLE: their products wrap around.
  int wrappingProducts = 0;
  // Terms c - a*a, d - b*b or e - a*b beyond the 32-bit range, which wrap around too.
  int wrappingDifferences = 0;
  // The sums of the terms c - a*a and d - b*b as the averaging forms them, wrapping
  // included: a negative sum gives a negative u'u' or v'v'.
  std::int64_t uuTermSum = 0;
  std::int64_t vvTermSum = 0;
};

struct SampleScan {
  bool readable = false;
  std::string reason;                // why not, when !readable
  std::uint64_t bytes = 0;           // the file's size
  std::vector<PointSamples> points;  // every point that the file holds completely
};

// Scans the first pointsWanted points of the sample file (fewer when it is shorter).
SampleScan ScanSampleFile(const std::string& path, int pointsWanted);

// The U and V channels' samples (blocks A and B) of one point, in the order taken.
struct ChannelSamples {
  std::vector<std::int32_t> u;
  std::vector<std::int32_t> v;
};

struct ChannelRead {
  bool readable = false;
  std::string reason;                  // why not, when !readable
  std::vector<ChannelSamples> points;  // every point that the file holds completely
};

// The channels of the first pointsWanted points of the sample file.
ChannelRead ReadChannelSamples(const std::string& path, int pointsWanted);

// Scans one point's five blocks of SAMPLES_PER_BLOCK values.
PointSamples ScanPoint(int point,
                       const std::array<std::vector<std::int32_t>, BLOCKS_PER_POINT>& blocks);

// Whether a block holds one value throughout.
inline bool IsStuck(const BlockRange& range) { return range.smallest == range.largest; }

}  // namespace archive
