// The running sums of a point taken as exact integer sums, for the blocks where that gives the
// same value as the single-precision chain.
#pragma once

#include <cstdint>

#include "averaging/program_data.h"

namespace averaging {

// The five sums in the order of the chains: a, b, c - a*a, d - b*b, e - a*b (wrapped).
constexpr int SUM_COUNT = 5;

// When every term of a block lies in [-2^15, 2^15), every partial sum, in any order, is a whole
// number of at most 2^24 in magnitude: a 32-bit real holds it exactly, the chain never
// rounds, and its result is the integer sum. exact has bit k set for such a sum k; the
// other sums are left to the chain (their value here means nothing).
struct ExactSums {
  std::int32_t sums[SUM_COUNT] = {};
  unsigned exact = 0;
};
constexpr unsigned ALL_SUMS_EXACT = (1U << SUM_COUNT) - 1;

// The wrapped terms of blocks C, D and E, for the chains of the sums that are not exact.
struct SecondOrderTerms {
  std::int32_t c[SAMPLES_PER_POINT];
  std::int32_t d[SAMPLES_PER_POINT];
  std::int32_t e[SAMPLES_PER_POINT];
};

// The ways of forming them: plain integers everywhere, and on x86-64 vector instructions,
// SSE2 always and AVX2 where the processor has it.
enum class SumKernel : std::uint8_t { PLAIN, SSE2, AVX2 };

// The leading terms of a block over which the running sum stays within 2^24 in magnitude:
// the chain of rounded steps is exact there, and its value is this integer sum.
struct ExactPrefix {
  int count = 0;
  std::int32_t sum = 0;
};

bool KernelAvailable(SumKernel kernel);
// kernel must be available; SSE2 takes the plain way here.
ExactPrefix FindExactPrefix(SumKernel kernel, const std::int32_t* terms);
ExactPrefix FindExactPrefix(const std::int32_t* terms);
// kernel must be available. The terms of blocks C to E are stored on the way.
ExactSums SumExactly(SumKernel kernel, const SampleBlock& samples, SecondOrderTerms& terms);
// With the fastest kernel available, chosen once.
ExactSums SumExactly(const SampleBlock& samples, SecondOrderTerms& terms);

}  // namespace averaging
