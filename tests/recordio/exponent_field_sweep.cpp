// exponent-field-sweep: edits 32-bit reals into the averages rows' exponent field both with the
// general editor and straight into characters, and reports every pattern where they differ.
// Usage: exponent-field-sweep [THREADS [STRIDE]]: every STRIDE-th bit pattern (default 1, all
// 2^32 of them), on THREADS threads (default: every core).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recordio/field_editing.h"

namespace {

// The averages rows: width 12, 4 digits after the point.
constexpr int WIDTH = 12;
constexpr int DIGITS = 4;
constexpr int SHOWN_DIFFERENCES = 10;

struct Tally {
  std::atomic<std::uint64_t> compared{0};
  std::atomic<std::uint64_t> general{0};
  std::atomic<std::uint64_t> differences{0};
  std::mutex reporting;
};

void Sweep(Tally& tally, std::uint64_t first, std::uint64_t end, std::uint64_t stride) {
  std::uint64_t compared = 0;
  std::uint64_t general = 0;
  for (std::uint64_t pattern = first; pattern < end; pattern += stride) {
    float value;
    const auto bits = static_cast<std::uint32_t>(pattern);
    std::memcpy(&value, &bits, sizeof value);
    char field[WIDTH];
    if (!recordio::EditExponentFieldInto(field, value, WIDTH, DIGITS)) ++general;
    const std::string expected = recordio::EditExponentField(value, WIDTH, DIGITS);
    ++compared;
    if (expected.size() != WIDTH || std::memcmp(expected.data(), field, WIDTH) != 0) {
      const std::uint64_t count = ++tally.differences;
      if (count <= SHOWN_DIFFERENCES) {
        const std::lock_guard<std::mutex> lock(tally.reporting);
        std::printf("0x%08X: general \"%s\", direct \"%.*s\"\n", static_cast<unsigned>(bits),
                    expected.c_str(), WIDTH, field);
      }
    }
  }
  tally.compared += compared;
  tally.general += general;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::thread::hardware_concurrency();
  std::uint64_t stride = 1;
  if (argc > 1) threads = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  if (argc > 2) stride = std::strtoull(argv[2], nullptr, 10);
  if (argc > 3 || threads == 0 || stride == 0) {
    std::fprintf(stderr, "usage: exponent-field-sweep [THREADS [STRIDE]]\n");
    return 2;
  }
  constexpr std::uint64_t PATTERNS = std::uint64_t{1} << 32;
  // Many more slices than threads, taken in turn, so that no thread is left with the slow ones.
  constexpr std::uint64_t SLICES = 4096;
  const auto started = std::chrono::steady_clock::now();
  Tally tally;
  std::atomic<std::uint64_t> nextSlice{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::uint64_t slice = nextSlice++; slice < SLICES; slice = nextSlice++) {
        const std::uint64_t begin = slice * (PATTERNS / SLICES);
        // The first pattern of the slice that lies on the stride.
        const std::uint64_t first = (begin + stride - 1) / stride * stride;
        Sweep(tally, first, begin + PATTERNS / SLICES, stride);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%llu patterns compared on %u threads in %.1f s: %llu differences; %llu (%.5f %%) "
      "taken by the general editor\n",
      static_cast<unsigned long long>(tally.compared.load()), threads, seconds,
      static_cast<unsigned long long>(tally.differences.load()),
      static_cast<unsigned long long>(tally.general.load()),
      100.0 * static_cast<double>(tally.general.load()) /
          static_cast<double>(tally.compared.load()));
  return tally.differences.load() == 0 ? 0 : 1;
}
