// The exact integer sums: every kernel against the definition, on random and edge blocks.
#include "averaging/exact_sums.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>

namespace averaging {
namespace {

std::int32_t Wrapped(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The terms of sum k at sample j, as the reduction defines them.
std::int64_t Term(const SampleBlock& samples, int k, int j) {
  const std::int64_t a = samples.blockA[j];
  const std::int64_t b = samples.blockB[j];
  switch (k) {
    case 0:
      return a;
    case 1:
      return b;
    case 2:
      return Wrapped(samples.blockC[j] - static_cast<std::int64_t>(Wrapped(a * a)));
    case 3:
      return Wrapped(samples.blockD[j] - static_cast<std::int64_t>(Wrapped(b * b)));
    default:
      return Wrapped(samples.blockE[j] - static_cast<std::int64_t>(Wrapped(a * b)));
  }
}

struct Random {
  std::uint64_t state;
  std::uint32_t Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 32);
  }
  // Uniform in [-span, span].
  std::int32_t Within(std::uint32_t span) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(Next() % (2ULL * span + 1)) -
                                     static_cast<std::int64_t>(span));
  }
};

// Blocks C to E as squares and products plus a term, so that the terms have the span asked for
// whatever the size of a and b.
SampleBlock WithTerms(Random& random, std::uint32_t rawSpan, const std::uint32_t termSpans[5]) {
  SampleBlock samples{};
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
    const std::int32_t a = random.Within(termSpans[0] < rawSpan ? termSpans[0] : rawSpan);
    const std::int32_t b = random.Within(termSpans[1] < rawSpan ? termSpans[1] : rawSpan);
    samples.blockA[j] = a;
    samples.blockB[j] = b;
    samples.blockC[j] = Wrapped(std::int64_t{a} * a + random.Within(termSpans[2]));
    samples.blockD[j] = Wrapped(std::int64_t{b} * b + random.Within(termSpans[3]));
    samples.blockE[j] = Wrapped(std::int64_t{a} * b + random.Within(termSpans[4]));
  }
  return samples;
}

void ExpectDefinition(SumKernel kernel, const SampleBlock& samples) {
  SecondOrderTerms terms;
  const ExactSums sums = SumExactly(kernel, samples, terms);
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
    ASSERT_EQ(terms.c[j], Term(samples, 2, j));
    ASSERT_EQ(terms.d[j], Term(samples, 3, j));
    ASSERT_EQ(terms.e[j], Term(samples, 4, j));
  }
  for (int k = 0; k < SUM_COUNT; ++k) {
    SCOPED_TRACE(k);
    std::int64_t total = 0;
    bool small = true;
    for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
      const std::int64_t term = Term(samples, k, j);
      total += term;
      small = small && term >= -(1 << 15) && term < (1 << 15);
    }
    ASSERT_EQ((sums.exact >> k) & 1U, small ? 1U : 0U);
    if (small) {
      ASSERT_EQ(sums.sums[k], total);
    }
  }
}

constexpr SumKernel KERNELS[] = {SumKernel::PLAIN, SumKernel::SSE2, SumKernel::AVX2};

TEST(ExactSums, EveryKernelKeepsTheDefinitionOnRandomBlocks) {
  // Term spans on both sides of 2^15, mixed within one point, with raw values of any size.
  const std::uint32_t spans[] = {
      0, 1, 1U << 14, (1U << 15) - 1, 1U << 15, (1U << 15) + 1, 1U << 20, 1U << 31};
  for (const SumKernel kernel : KERNELS) {
    if (!KernelAvailable(kernel)) continue;
    SCOPED_TRACE(static_cast<int>(kernel));
    Random random{static_cast<std::uint64_t>(kernel) + 7};
    for (int round = 0; round < 400; ++round) {
      std::uint32_t termSpans[5];
      for (std::uint32_t& span : termSpans) span = spans[random.Next() % std::size(spans)];
      const std::uint32_t rawSpan = spans[random.Next() % std::size(spans)];
      ExpectDefinition(kernel, WithTerms(random, rawSpan, termSpans));
    }
  }
}

TEST(ExactSums, EveryKernelKeepsTheDefinitionOnEdgeTerms) {
  constexpr std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
  // One edge term in an otherwise small block, in every lane position of the vectors.
  const std::int32_t edges[] = {(1 << 15) - 1, 1 << 15, -(1 << 15), -(1 << 15) - 1,
                                minimum,       maximum, 1 << 16,    -(1 << 24)};
  const std::uint32_t small[5] = {100, 100, 100, 100, 100};
  for (const SumKernel kernel : KERNELS) {
    if (!KernelAvailable(kernel)) continue;
    SCOPED_TRACE(static_cast<int>(kernel));
    Random random{99};
    for (const std::int32_t edge : edges) {
      for (int k = 0; k < SUM_COUNT; ++k) {
        for (const int j : {0, 1, 3, 7, 8, 255, 511}) {
          SampleBlock samples = WithTerms(random, 100, small);
          std::int32_t* blocks[5] = {samples.blockA, samples.blockB, samples.blockC, samples.blockD,
                                     samples.blockE};
          // The term itself is the edge: for blocks C to E, add back the wrapped product.
          const std::int64_t base = k < 2 ? 0 : Term(samples, k, j) - blocks[k][j];
          blocks[k][j] = Wrapped(edge - base);
          ASSERT_EQ(Term(samples, k, j), edge);
          ExpectDefinition(kernel, samples);
        }
      }
    }
    // Every term at a limit: the sums reach 2^24 in magnitude, still exact.
    SampleBlock full{};
    constexpr std::int64_t top = (1 << 15) - 1;
    for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
      full.blockA[j] = static_cast<std::int32_t>(top);
      full.blockB[j] = -(1 << 15);
      full.blockC[j] = Wrapped(top * top - (1 << 15));
    }
    ExpectDefinition(kernel, full);
    SecondOrderTerms terms;
    const ExactSums sums = SumExactly(kernel, full, terms);
    EXPECT_EQ(sums.exact & 7U, 7U);
    EXPECT_EQ(sums.sums[1], -(1 << 24));
    EXPECT_EQ(sums.sums[2], -(1 << 24));
  }
}

}  // namespace
}  // namespace averaging

namespace averaging {
namespace {

TEST(ExactPrefix, EveryKernelStopsAtTheFirstRunningSumBeyond2To24) {
  constexpr std::int64_t limit = std::int64_t{1} << 24;
  // Means and spreads that leave the range early, late, never, or at once; single terms at
  // and beyond the limit; in every lane position.
  struct Shape {
    std::int32_t mean;
    std::uint32_t spread;
  };
  // Sums that stay just below the limit for most of the block, or cross it and come back.
  const Shape shapes[] = {{40000, 20000}, {-40000, 20000}, {0, 1U << 15}, {32768, 0},
                          {0, 1U << 24},  {0, 1U << 31},   {70000, 100},  {-32768, 0},
                          {32700, 400},   {-32700, 400},   {33000, 4000}, {0, 1U << 23}};
  for (const SumKernel kernel : KERNELS) {
    if (!KernelAvailable(kernel)) continue;
    SCOPED_TRACE(static_cast<int>(kernel));
    Random random{5};
    for (const Shape shape : shapes) {
      for (int round = 0; round < 60; ++round) {
        std::int32_t terms[SAMPLES_PER_POINT];
        for (std::int32_t& term : terms) {
          term = static_cast<std::int32_t>(static_cast<std::int64_t>(shape.mean) +
                                           random.Within(shape.spread) / 2);
        }
        if (round % 3 == 1) {
          const std::int32_t edges[] = {1 << 24, -(1 << 24), (1 << 24) + 1,
                                        std::numeric_limits<std::int32_t>::min()};
          terms[random.Next() % SAMPLES_PER_POINT] = edges[random.Next() % std::size(edges)];
        }
        std::int64_t sum = 0;
        int count = 0;
        while (count < SAMPLES_PER_POINT && sum + terms[count] <= limit &&
               sum + terms[count] >= -limit) {
          sum += terms[count++];
        }
        const ExactPrefix prefix = FindExactPrefix(kernel, terms);
        ASSERT_EQ(prefix.count, count);
        ASSERT_EQ(prefix.sum, sum);
      }
    }
  }
}

}  // namespace
}  // namespace averaging
