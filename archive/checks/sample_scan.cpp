// Reading the sample file point by point, as little-endian signed 32-bit samples.
#include "archive/checks/sample_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "toolos/file_names.h"

namespace archive {
namespace {

constexpr std::int32_t LOWEST = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t HIGHEST = std::numeric_limits<std::int32_t>::max();

bool Wraps(std::int64_t term) { return term < LOWEST || term > HIGHEST; }

// The low 32 bits of a value, as a signed 32-bit integer machine keeps them.
std::int64_t Wrapped(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The program forms c - a*a with wrapped products; the difference wraps too when it leaves
// the 32-bit range, which only matters while the product itself did not wrap.
std::int64_t Product(std::int32_t x, std::int32_t y) {
  return static_cast<std::int64_t>(x) * static_cast<std::int64_t>(y);
}

}  // namespace

PointSamples ScanPoint(int point,
                       const std::array<std::vector<std::int32_t>, BLOCKS_PER_POINT>& blocks) {
  PointSamples samples;
  samples.point = point;
  for (std::size_t k = 0; k < BLOCKS_PER_POINT; ++k) {
    const std::vector<std::int32_t>& block = blocks[k];
    BlockRange& range = samples.blocks[k];
    auto [low, high] = std::minmax_element(block.begin(), block.end());
    range.smallest = low == block.end() ? 0 : *low;
    range.largest = high == block.end() ? 0 : *high;
    range.extremes = static_cast<int>(std::count_if(
        block.begin(), block.end(), [](std::int32_t x) { return x == LOWEST || x == HIGHEST; }));
  }
  std::size_t count = std::min(
      {blocks[0].size(), blocks[1].size(), blocks[2].size(), blocks[3].size(), blocks[4].size()});
  for (std::size_t j = 0; j < count; ++j) {
    std::int32_t a = blocks[0][j];
    std::int32_t b = blocks[1][j];
    samples.uuTermSum += Wrapped(blocks[2][j] - Wrapped(Product(a, a)));
    samples.vvTermSum += Wrapped(blocks[3][j] - Wrapped(Product(b, b)));
    bool productWraps = a > LARGEST_SQUARABLE || a < -LARGEST_SQUARABLE || b > LARGEST_SQUARABLE ||
                        b < -LARGEST_SQUARABLE;
    if (productWraps) {
      ++samples.wrappingProducts;
      continue;
    }
    if (Wraps(blocks[2][j] - Product(a, a)) || Wraps(blocks[3][j] - Product(b, b)) ||
        Wraps(blocks[4][j] - Product(a, b))) {
      ++samples.wrappingDifferences;
    }
  }
  return samples;
}

namespace {

using Blocks = std::array<std::vector<std::int32_t>, BLOCKS_PER_POINT>;

// Reads the file point by point, giving each complete point's blocks to take; the status
// (readable, reason and size) goes into the result's fields.
template <typename Result, typename Take>
Result ReadPoints(const std::string& path, int pointsWanted, Take take) {
  Result result;
  std::error_code code;
  std::filesystem::path file = toolos::PathOf(path);
  // A FIFO or a device would be read without end, or block.
  if (!std::filesystem::is_regular_file(file, code)) {
    result.reason = std::filesystem::exists(file, code) ? "not a regular file" : "no such file";
    return result;
  }
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    result.reason = errno != 0 ? std::strerror(errno) : "cannot be opened";
    return result;
  }
  std::uint64_t bytes = std::filesystem::file_size(file, code);
  if (code) {
    result.reason = code.message();
    return result;
  }
  if constexpr (requires { result.bytes; }) result.bytes = bytes;
  result.readable = true;
  Blocks blocks;
  std::vector<unsigned char> raw(BLOCK_BYTES);
  for (int point = 1; point <= pointsWanted; ++point) {
    for (std::vector<std::int32_t>& block : blocks) {
      if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
        return result;
      }
      block.resize(SAMPLES_PER_BLOCK);
      for (std::size_t j = 0; j < SAMPLES_PER_BLOCK; ++j)
        block[j] = runfiles::SampleFromBytes(&raw[SAMPLE_BYTES * j]);
    }
    take(result, point, blocks);
  }
  return result;
}

}  // namespace

SampleScan ScanSampleFile(const std::string& path, int pointsWanted) {
  return ReadPoints<SampleScan>(path, pointsWanted,
                                [](SampleScan& scan, int point, const Blocks& blocks) {
                                  scan.points.push_back(ScanPoint(point, blocks));
                                });
}

ChannelRead ReadChannelSamples(const std::string& path, int pointsWanted) {
  return ReadPoints<ChannelRead>(path, pointsWanted,
                                 [](ChannelRead& read, int, const Blocks& blocks) {
                                   read.points.push_back({blocks[0], blocks[1]});
                                 });
}

}  // namespace archive
