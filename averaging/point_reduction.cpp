// The averaging of one point: wrapping 32-bit integer products, single-precision running
// sums, and result chains with 64-bit-significand intermediates.
#include "averaging/point_reduction.h"

#include <cfloat>

#include "averaging/exact_sums.h"
#include "averaging/extended_real.h"
#include "recordio/recordio.h"

namespace averaging {

namespace {

// The exact sum of a stored sum and an integer term, rounded once to a 32-bit real: the
// sums stay whole numbers below 2^41, so the double sum is exact.
inline float AddRounded(float sum, std::int32_t term) {
  return static_cast<float>(static_cast<double>(sum) + static_cast<double>(term));
}

// True when every term is within 2^24 in magnitude, so that it is exactly a 32-bit real.
bool TermsAreSmall(const std::int32_t* terms, int count) {
  constexpr std::uint32_t LIMIT = 1U << 24;
  std::uint32_t outside = 0;
  for (int j = 0; j < count; ++j) {
    outside |= static_cast<std::uint32_t>(static_cast<std::uint32_t>(terms[j]) + LIMIT > 2 * LIMIT);
  }
  return outside == 0;
}

// One block's chain of rounded steps, from where its exact first part ends.
struct Chain {
  const std::int32_t* terms;
  int next;
  float sum;
  bool smallTerms;  // every term left is an exact 32-bit real
};

Chain StartChain(const std::int32_t* terms) {
  // As long as the running sum stays within 2^24 it is exact, every step included: the
  // chain starts where the integer sum first leaves that range.
  const ExactPrefix exact = FindExactPrefix(terms);
  // Subtle: a term of at most 2^24 is an exact 32-bit real, and a single-precision
  // addition of two exact operands rounds their exact sum once, which is what every step
  // requires. Only where intermediates are held in single precision, though.
  const bool small =
      FLT_EVAL_METHOD == 0 && TermsAreSmall(terms + exact.count, SAMPLES_PER_POINT - exact.count);
  return {terms, exact.count, static_cast<float>(exact.sum), small};
}

template <bool SMALL>
inline float Step(float sum, std::int32_t term) {
  if constexpr (SMALL) {
    return sum + static_cast<float>(term);
  } else {
    return AddRounded(sum, term);
  }
}

template <bool SMALL>
void RunAlone(Chain& chain) {
  float sum = chain.sum;
  for (int j = chain.next; j < SAMPLES_PER_POINT; ++j) sum = Step<SMALL>(sum, chain.terms[j]);
  chain.sum = sum;
  chain.next = SAMPLES_PER_POINT;
}

void RunAlone(Chain& chain) {
  if (chain.smallTerms) {
    RunAlone<true>(chain);
  } else {
    RunAlone<false>(chain);
  }
}

// Two chains step by step side by side: each step waits for the one before in its own
// chain only, so the two take little longer than one.
template <bool SMALL_A, bool SMALL_B>
void RunSideBySide(Chain& a, Chain& b) {
  const int steps = SAMPLES_PER_POINT - (a.next > b.next ? a.next : b.next);
  const std::int32_t* termsA = a.terms + a.next;
  const std::int32_t* termsB = b.terms + b.next;
  float sumA = a.sum;
  float sumB = b.sum;
  for (int i = 0; i < steps; ++i) {
    sumA = Step<SMALL_A>(sumA, termsA[i]);
    sumB = Step<SMALL_B>(sumB, termsB[i]);
  }
  a.sum = sumA;
  a.next += steps;
  b.sum = sumB;
  b.next += steps;
}

void RunPair(Chain& a, Chain& b) {
  if (a.smallTerms && b.smallTerms) {
    RunSideBySide<true, true>(a, b);
  } else if (a.smallTerms) {
    RunSideBySide<true, false>(a, b);
  } else if (b.smallTerms) {
    RunSideBySide<false, true>(a, b);
  } else {
    RunSideBySide<false, false>(a, b);
  }
  RunAlone(a);
  RunAlone(b);
}

}  // namespace

PointResult ReduceSamples(const SampleBlock& samples, const RunDescription& run) {
  float s1 = 0.0F;
  float s2 = 0.0F;
  float s3 = 0.0F;
  float s4 = 0.0F;
  float s5 = 0.0F;
  float* const sums[SUM_COUNT] = {&s1, &s2, &s3, &s4, &s5};
  // Most blocks of real samples have small terms: their sums are taken exactly at the
  // speed of memory, and only the others run their chains of rounded steps.
  SecondOrderTerms terms;
  const ExactSums exact = SumExactly(samples, terms);
  const std::int32_t* const allTerms[SUM_COUNT] = {samples.blockA, samples.blockB, terms.c, terms.d,
                                                   terms.e};
  Chain chains[SUM_COUNT];
  float* chainSums[SUM_COUNT];
  int chainCount = 0;
  for (int k = 0; k < SUM_COUNT; ++k) {
    if ((exact.exact & (1U << k)) != 0) {
      *sums[k] = static_cast<float>(exact.sums[k]);
    } else {
      chainSums[chainCount] = sums[k];
      chains[chainCount++] = StartChain(allTerms[k]);
    }
  }
  int k = 0;
  for (; k + 1 < chainCount; k += 2) RunPair(chains[k], chains[k + 1]);
  if (k < chainCount) RunAlone(chains[k]);
  for (k = 0; k < chainCount; ++k) *chainSums[k] = chains[k].sum;
  constexpr float DIVISOR = static_cast<float>(SAMPLES_PER_POINT);
  s1 /= DIVISOR;
  s2 /= DIVISOR;
  s3 /= DIVISOR;
  s4 /= DIVISOR;
  s5 /= DIVISOR;

  const float count = run.countFactor;
  const Float32Rounding u =
      RoundToFloat32(Multiply(Subtract(Multiply(ToExtended(s1), count), run.uOffset), run.uFactor));
  const Float32Rounding v =
      RoundToFloat32(Multiply(Subtract(Multiply(ToExtended(s2), count), run.vOffset), run.vFactor));
  const Float32Rounding uu = RoundToFloat32(Multiply(
      Multiply(Multiply(Multiply(ToExtended(s3), count), count), run.uFactor), run.uFactor));
  const Float32Rounding vv = RoundToFloat32(Multiply(
      Multiply(Multiply(Multiply(ToExtended(s4), count), count), run.vFactor), run.vFactor));
  const Float32Rounding uv = RoundToFloat32(Multiply(
      Multiply(Multiply(Multiply(ToExtended(s5), count), count), run.uFactor), run.vFactor));

  PointResult result;
  result.u = u.value;
  result.v = v.value;
  result.uu = uu.value;
  result.vv = vv.value;
  result.uv = uv.value;
  result.overflow = u.overflow || v.overflow || uu.overflow || vv.overflow || uv.overflow;
  return result;
}

void ReducePoint(const SampleBlock& samples, const RunDescription& run, int index,
                 PointResults& results) {
  StorePoint(ReduceSamples(samples, run), index, results);
}

void StorePoint(const PointResult& result, int index, PointResults& results) {
  if (result.overflow) recordio::ReportArithmeticFault(recordio::OVERFLOW_FAULT);
  results.points[index] = {result.u, result.v, result.uu, result.vv, result.uv};
}

}  // namespace averaging
