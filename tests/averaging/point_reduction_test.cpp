// The reduction of one point: wrapping integer terms, single-precision sums, results.
#include "averaging/point_reduction.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

#include "averaging/run_files.h"

namespace averaging {
namespace {

RunDescription UnitCalibration() {
  RunDescription run{};
  run.countFactor = 1.0F;
  run.uFactor = 1.0F;
  run.vFactor = 1.0F;
  return run;
}

SampleBlock Constant(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                     std::int32_t e) {
  SampleBlock block{};
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
    block.blockA[j] = a;
    block.blockB[j] = b;
    block.blockC[j] = c;
    block.blockD[j] = d;
    block.blockE[j] = e;
  }
  return block;
}

TEST(PointReduction, WrappingIntegerTermsAndRoundedSums) {
  struct Case {
    const char* name;
    SampleBlock samples;
    PointResult expected;
  };
  const std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
  const std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {"65536 squared wraps to 0", Constant(65536, 0, 7, 0, 0), {65536.0F, 0, 7.0F, 0, 0}},
      // 46341^2 = 2147488281 wraps to -2147479015; c - that wraps again.
      {"46341 squared wraps negative",
       Constant(0, 46341, 0, -2147479010, 0),
       {0, 46340.7109375F, 0, 5.0F, 0}},
      {"minimum minus one wraps to maximum",
       Constant(1, 1, minimum, minimum, minimum),
       {1.0F, 1.0F, 2147483648.0F, 2147483648.0F, 2147483648.0F}},
      // Every step rounds: the sum ends at exactly 2^40, the mean at 2^31.
      {"512 times the largest value",
       Constant(maximum, maximum, 0, 0, 0),
       {2147483648.0F, 2147483648.0F, -1.0F, -1.0F, -1.0F}},
      {"products of mixed signs", Constant(-3, 5, 10, 30, -20), {-3.0F, 5.0F, 1.0F, 5.0F, -5.0F}},
  };
  // Note: the mean of 512 values of 46341 is not 46341: the sum passes 2^24 and rounds.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PointResult result = ReduceSamples(test.samples, UnitCalibration());
    EXPECT_FALSE(result.overflow);
    EXPECT_EQ(result.u, test.expected.u);
    EXPECT_EQ(result.v, test.expected.v);
    EXPECT_EQ(result.uu, test.expected.uu);
    EXPECT_EQ(result.vv, test.expected.vv);
    EXPECT_EQ(result.uv, test.expected.uv);
  }
}

TEST(PointReduction, SumsRoundAtEveryStepInSinglePrecision) {
  // 2^24 + 1 cannot be held: a sum kept wider would end at 512 * (2^24 + 1).
  SampleBlock samples = Constant(0, 0, 0, 0, 0);
  samples.blockA[0] = 1 << 24;
  for (int j = 1; j < SAMPLES_PER_POINT; ++j) samples.blockA[j] = 1;
  PointResult result = ReduceSamples(samples, UnitCalibration());
  EXPECT_EQ(result.u, 16777216.0F / 512.0F);
}

TEST(PointReduction, ALargeSampleInBlockAOrBTakesTheWidenedSteps) {
  // Odd values just above 2^24 are no 32-bit reals: converted one by one before adding,
  // each would round down to an even neighbour, and the mean would come out as 2^24.
  struct Case {
    const char* name;
    bool inBlockA;
  };
  for (const Case test : {Case{"block A", true}, Case{"block B", false}}) {
    SCOPED_TRACE(test.name);
    SampleBlock samples = Constant(3, 3, 9, 9, 9);
    for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
      const std::int32_t large = (1 << 24) + 1 + 2 * (j % 7);
      std::int32_t& a = test.inBlockA ? samples.blockA[j] : samples.blockB[j];
      a = large;
      // Blocks C to E hold the wrapped products themselves: every other term is 0.
      const std::uint32_t aValue = static_cast<std::uint32_t>(samples.blockA[j]);
      const std::uint32_t bValue = static_cast<std::uint32_t>(samples.blockB[j]);
      samples.blockC[j] = static_cast<std::int32_t>(aValue * aValue);
      samples.blockD[j] = static_cast<std::int32_t>(bValue * bValue);
      samples.blockE[j] = static_cast<std::int32_t>(aValue * bValue);
    }
    const PointResult result = ReduceSamples(samples, UnitCalibration());
    EXPECT_EQ(test.inBlockA ? result.u : result.v, 16777218.0F);
    EXPECT_EQ(test.inBlockA ? result.v : result.u, 3.0F);
    EXPECT_EQ(result.uu, 0.0F);
    EXPECT_EQ(result.vv, 0.0F);
    EXPECT_EQ(result.uv, 0.0F);
  }
}

TEST(PointReduction, ZeroSamplesGiveTheNegatedOffsetsAndZeroMoments) {
  RunDescription run = UnitCalibration();
  run.uOffset = 0.25F;
  run.vOffset = -2.0F;
  run.uFactor = 3.0F;
  run.vFactor = 0.5F;
  run.countFactor = 123.0F;
  PointResult result = ReduceSamples(Constant(0, 0, 0, 0, 0), run);
  EXPECT_EQ(result.u, -0.75F);
  EXPECT_EQ(result.v, 1.0F);
  EXPECT_EQ(result.uu, 0.0F);
  EXPECT_EQ(result.vv, 0.0F);
  EXPECT_EQ(result.uv, 0.0F);
}

TEST(PointReduction, FactorsApplyOneAtATimeWithWideIntermediates) {
  // countFactor^2 alone would underflow to zero in single precision; applied one at a
  // time to the mean and kept wide, the product is representable.
  // Powers of two keep every step exact: 4 * 2^-200 * 2^132 is 2^-66.
  RunDescription run = UnitCalibration();
  run.countFactor = 0x1p-100F;
  run.uFactor = 0x1p66F;
  run.vFactor = 0x1p66F;
  PointResult result = ReduceSamples(Constant(0, 0, 4, 4, 4), run);
  EXPECT_EQ(result.uu, 0x1p-66F);
  EXPECT_EQ(result.vv, 0x1p-66F);
  EXPECT_EQ(result.uv, 0x1p-66F);
  EXPECT_FALSE(result.overflow);
}

TEST(PointReduction, ResultBeyondTheSinglePrecisionRangeIsAnOverflow) {
  RunDescription run = UnitCalibration();
  run.countFactor = 1e30F;
  run.uFactor = 1e30F;
  EXPECT_TRUE(ReduceSamples(Constant(1, 0, 0, 0, 0), run).overflow);
  // Just below the largest real: no overflow.
  run.countFactor = 1.0F;
  run.uFactor = std::numeric_limits<float>::max();
  PointResult result = ReduceSamples(Constant(1, 0, 1, 0, 0), run);
  EXPECT_FALSE(result.overflow);
  EXPECT_EQ(result.u, std::numeric_limits<float>::max());
}

TEST(PointReduction, EachResultOverflowsOnItsOwn) {
  // Samples and factors that take one result beyond the range and leave the others at
  // zero or small.
  struct Case {
    const char* result;
    SampleBlock samples;
    float countFactor, uFactor, vFactor;
  };
  constexpr float LARGEST = std::numeric_limits<float>::max();
  const Case cases[] = {
      {"u", Constant(1, 0, 1, 0, 0), 2.0F, LARGEST, 1.0F},
      {"v", Constant(0, 1, 0, 1, 0), 2.0F, 1.0F, LARGEST},
      {"u'u'", Constant(0, 0, 1, 0, 0), 1.0F, 0x1p64F, 1.0F},
      {"v'v'", Constant(0, 0, 0, 1, 0), 1.0F, 1.0F, 0x1p64F},
      {"u'v'", Constant(0, 0, 0, 0, 1), 1.0F, 0x1p64F, 0x1p64F},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.result);
    RunDescription run = UnitCalibration();
    run.countFactor = test.countFactor;
    run.uFactor = test.uFactor;
    run.vFactor = test.vFactor;
    EXPECT_TRUE(ReduceSamples(test.samples, run).overflow);
  }
}

TEST(PointReduction, ScaledRowValuesOverflowSeparately) {
  RunDescription run{};
  PointResults results{};
  run.positions[0] = 0.005F;
  results.points[0].u = 4.0e35F;  // times 1000 is beyond the range
  float row[6];
  EXPECT_FALSE(ScaleRow(run, results, 0, row));
  results.points[0].u = -1.2345F;
  results.points[0].uu = 1.23456e-5F;
  ASSERT_TRUE(ScaleRow(run, results, 0, row));
  EXPECT_EQ(row[0], 5.0F);
  EXPECT_EQ(row[1], static_cast<float>(static_cast<double>(-1.2345F) * 1000.0));
  EXPECT_EQ(row[3], static_cast<float>(static_cast<double>(1.23456e-5F) * 1e6));
}

}  // namespace
}  // namespace averaging

namespace averaging {
namespace {

// The sums as the rules state them: the exact sum of the stored sum and each term, rounded
// once to single precision through a double (exact for these magnitudes).
PointResult WidenedReference(const SampleBlock& samples, const RunDescription& run) {
  float sums[5] = {};
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
    const std::uint32_t a = static_cast<std::uint32_t>(samples.blockA[j]);
    const std::uint32_t b = static_cast<std::uint32_t>(samples.blockB[j]);
    const std::int32_t terms[5] = {
        samples.blockA[j], samples.blockB[j],
        static_cast<std::int32_t>(static_cast<std::uint32_t>(samples.blockC[j]) - a * a),
        static_cast<std::int32_t>(static_cast<std::uint32_t>(samples.blockD[j]) - b * b),
        static_cast<std::int32_t>(static_cast<std::uint32_t>(samples.blockE[j]) - a * b)};
    for (int k = 0; k < 5; ++k) {
      sums[k] = static_cast<float>(static_cast<double>(sums[k]) + terms[k]);
    }
  }
  PointResult means;
  means.u = sums[0] / 512.0F;
  means.v = sums[1] / 512.0F;
  means.uu = sums[2] / 512.0F;
  means.vv = sums[3] / 512.0F;
  means.uv = sums[4] / 512.0F;
  (void)run;
  return means;
}

TEST(PointReduction, SumsMatchTheWidenedStepsForSmallAndLargeTerms) {
  // With unit calibration the results are the means themselves.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return state;
  };
  // Magnitudes around the 2^24 boundary of exact single-precision terms, and beyond.
  // Also around 2^15, below which a block's sum is taken exactly as an integer; a round of
  // "mixed" gives each block a span of its own, so that exact sums and chains meet in a point.
  const std::uint32_t spans[] = {1U << 8,        1U << 12,       (1U << 15) - 1, 1U << 15,
                                 (1U << 15) + 1, (1U << 24) - 3, 1U << 24,       (1U << 24) + 1,
                                 1U << 25,       1U << 27,       1U << 31};
  for (std::size_t spanIndex = 0; spanIndex <= std::size(spans); ++spanIndex) {
    const bool mixed = spanIndex == std::size(spans);
    for (int round = 0; round < (mixed ? 400 : 50); ++round) {
      std::uint32_t blockSpans[5];
      for (std::uint32_t& span : blockSpans) {
        span = mixed ? spans[next() % std::size(spans)] : spans[spanIndex];
      }
      SampleBlock samples{};
      for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
        auto value = [&](int block) {
          const std::uint32_t span = blockSpans[block];
          return static_cast<std::int32_t>(static_cast<std::int64_t>(next() % (2ULL * span + 1)) -
                                           span);
        };
        const std::int32_t a = value(0) % 4096;
        const std::int32_t b = value(1) % 4096;
        samples.blockA[j] = a;
        samples.blockB[j] = b;
        // Blocks C, D and E hold the squares and the product plus a term of the span.
        auto plus = [](std::int32_t left, std::int32_t right, std::int32_t term) {
          return static_cast<std::int32_t>(static_cast<std::uint32_t>(left) *
                                               static_cast<std::uint32_t>(right) +
                                           static_cast<std::uint32_t>(term));
        };
        samples.blockC[j] = plus(a, a, value(2));
        samples.blockD[j] = plus(b, b, value(3));
        samples.blockE[j] = plus(a, b, value(4));
      }
      const PointResult expected = WidenedReference(samples, UnitCalibration());
      const PointResult result = ReduceSamples(samples, UnitCalibration());
      ASSERT_EQ(std::bit_cast<std::uint32_t>(result.u), std::bit_cast<std::uint32_t>(expected.u));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(result.v), std::bit_cast<std::uint32_t>(expected.v));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(result.uu), std::bit_cast<std::uint32_t>(expected.uu));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(result.vv), std::bit_cast<std::uint32_t>(expected.vv));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(result.uv), std::bit_cast<std::uint32_t>(expected.uv));
    }
  }
}

}  // namespace
}  // namespace averaging
