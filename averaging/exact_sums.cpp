// Exact integer sums of a point's term blocks, with plain integers or vector instructions.
#include "averaging/exact_sums.h"

#include "platform/platform.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TRAVERSE_X86_64_KERNELS 1
// Subtle: on Windows the compiler may keep 32-byte vectors in stack slots that are only
// 16-byte aligned, so AVX2 is left to the other systems.
#if !defined(_WIN32)
#define TRAVERSE_AVX2_KERNEL 1
#endif
#endif

namespace averaging {

namespace {

// Each term is shifted up by 2^15 as it is read: the block is exact when no shifted term has
// a bit at 2^16 or above, that is when every term lies in [-2^15, 2^15), which the OR of
// the shifted terms tells. Their sum is the sum of the terms plus 512 x 2^15 = 2^24.
constexpr std::uint32_t SHIFT = 1U << 15;
constexpr std::uint32_t SHIFTED_SUM = SHIFT * SAMPLES_PER_POINT;
constexpr std::uint32_t WITHIN_MASK = 2 * SHIFT - 1;

ExactSums Finish(const std::uint32_t shiftedSums[SUM_COUNT],
                 const std::uint32_t shiftedBits[SUM_COUNT]) {
  ExactSums result;
  for (int k = 0; k < SUM_COUNT; ++k) {
    result.sums[k] = static_cast<std::int32_t>(shiftedSums[k] - SHIFTED_SUM);
    if ((shiftedBits[k] & ~WITHIN_MASK) == 0) result.exact |= 1U << k;
  }
  return result;
}

ExactSums SumPlain(const SampleBlock& samples, SecondOrderTerms& stored) {
  std::uint32_t sums[SUM_COUNT] = {};
  std::uint32_t bits[SUM_COUNT] = {};
  // No prefetching here: a branch in this loop keeps the compiler from making vector code of it.
  for (int j = 0; j < SAMPLES_PER_POINT; ++j) {
    const auto a = static_cast<std::uint32_t>(samples.blockA[j]);
    const auto b = static_cast<std::uint32_t>(samples.blockB[j]);
    const std::uint32_t terms[SUM_COUNT] = {a, b,
                                            static_cast<std::uint32_t>(samples.blockC[j]) - a * a,
                                            static_cast<std::uint32_t>(samples.blockD[j]) - b * b,
                                            static_cast<std::uint32_t>(samples.blockE[j]) - a * b};
    stored.c[j] = static_cast<std::int32_t>(terms[2]);
    stored.d[j] = static_cast<std::int32_t>(terms[3]);
    stored.e[j] = static_cast<std::int32_t>(terms[4]);
    for (int k = 0; k < SUM_COUNT; ++k) {
      const std::uint32_t shifted = terms[k] + SHIFT;
      sums[k] += shifted;
      bits[k] |= shifted;
    }
  }
  return Finish(sums, bits);
}

constexpr std::int64_t PREFIX_LIMIT = std::int64_t{1} << 24;

// From term `first` on, with the running sum `sum` so far.
ExactPrefix PrefixPlain(const std::int32_t* terms, int first, std::int64_t sum) {
  int j = first;
  for (; j < SAMPLES_PER_POINT; ++j) {
    const std::int64_t next = sum + terms[j];
    if (next > PREFIX_LIMIT || next < -PREFIX_LIMIT) break;
    sum = next;
  }
  return {j, static_cast<std::int32_t>(sum)};
}

#if defined(TRAVERSE_X86_64_KERNELS)

// The samples of one cache line of a block.
constexpr int LINE_SAMPLES = 64 / static_cast<int>(sizeof(std::int32_t));

// The point after this one is most often summed next, straight from the file's pages: its
// five blocks are five short streams that the processor learns to fetch too late, so the
// line at sample j of each of its blocks is asked for as this point's line at j is summed.
// A prefetch never faults, wherever the address lies. Subtle: the test for a line's first
// sample stays in the callers' loops; with it in here, g++ 12 dropped every prefetch.
inline void PrefetchFollowingLines(const SampleBlock& samples, int j) {
  const std::uintptr_t following = reinterpret_cast<std::uintptr_t>(&samples) +
                                   sizeof(SampleBlock) +
                                   static_cast<std::uintptr_t>(j) * sizeof(std::int32_t);
  for (int block = 0; block < BLOCKS_PER_POINT; ++block) {
    __builtin_prefetch(reinterpret_cast<const void*>(
        following + static_cast<std::uintptr_t>(block) * SAMPLE_RECORD_LENGTH));
  }
}

// The low 32 bits of the lane products: SSE2 multiplies only the even lanes to 64 bits.
inline __m128i MultiplyLow(__m128i left, __m128i right) {
  const __m128i even = _mm_mul_epu32(left, right);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(left, 32), _mm_srli_epi64(right, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128i Load(const std::int32_t* values) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
}

struct Sse2Block {
  __m128i sum = _mm_setzero_si128();
  __m128i bits = _mm_setzero_si128();
};

inline void Add(Sse2Block& block, __m128i terms, __m128i shift) {
  const __m128i shifted = _mm_add_epi32(terms, shift);
  block.sum = _mm_add_epi32(block.sum, shifted);
  block.bits = _mm_or_si128(block.bits, shifted);
}

inline std::uint32_t Total(__m128i lanes, bool orLanes) {
  alignas(16) std::uint32_t values[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(values), lanes);
  return orLanes ? values[0] | values[1] | values[2] | values[3]
                 : values[0] + values[1] + values[2] + values[3];
}

ExactSums SumSse2(const SampleBlock& samples, SecondOrderTerms& stored) {
  const __m128i shift = _mm_set1_epi32(static_cast<std::int32_t>(SHIFT));
  // Named, not an array, so that the compiler keeps them in registers.
  Sse2Block blockA;
  Sse2Block blockB;
  Sse2Block blockC;
  Sse2Block blockD;
  Sse2Block blockE;
  for (int j = 0; j < SAMPLES_PER_POINT; j += 4) {
    if (j % LINE_SAMPLES == 0) PrefetchFollowingLines(samples, j);
    const __m128i a = Load(samples.blockA + j);
    const __m128i b = Load(samples.blockB + j);
    Add(blockA, a, shift);
    Add(blockB, b, shift);
    const __m128i c = _mm_sub_epi32(Load(samples.blockC + j), MultiplyLow(a, a));
    const __m128i d = _mm_sub_epi32(Load(samples.blockD + j), MultiplyLow(b, b));
    const __m128i e = _mm_sub_epi32(Load(samples.blockE + j), MultiplyLow(a, b));
    Add(blockC, c, shift);
    Add(blockD, d, shift);
    Add(blockE, e, shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stored.c + j), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stored.d + j), d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stored.e + j), e);
  }
  const Sse2Block* const blocks[SUM_COUNT] = {&blockA, &blockB, &blockC, &blockD, &blockE};
  std::uint32_t sums[SUM_COUNT];
  std::uint32_t bits[SUM_COUNT];
  for (int k = 0; k < SUM_COUNT; ++k) {
    sums[k] = Total(blocks[k]->sum, false);
    bits[k] = Total(blocks[k]->bits, true);
  }
  return Finish(sums, bits);
}

#endif

#if defined(TRAVERSE_AVX2_KERNEL)

__attribute__((target("avx2"))) inline __m256i Load8(const std::int32_t* values) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
}

struct Avx2Block {
  __m256i sum;
  __m256i bits;
};

__attribute__((target("avx2"))) inline void Add(Avx2Block& block, __m256i terms, __m256i shift) {
  const __m256i shifted = _mm256_add_epi32(terms, shift);
  block.sum = _mm256_add_epi32(block.sum, shifted);
  block.bits = _mm256_or_si256(block.bits, shifted);
}

__attribute__((target("avx2"))) inline std::uint32_t Total8(__m256i lanes, bool orLanes) {
  alignas(32) std::uint32_t values[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  std::uint32_t total = 0;
  for (const std::uint32_t value : values) total = orLanes ? total | value : total + value;
  return total;
}

__attribute__((target("avx2"))) inline std::int32_t LaneSum(__m256i lanes) {
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(half);
}

__attribute__((target("avx2"))) inline bool AnyBeyond(__m256i magnitudes, __m256i termLimit) {
  // abs leaves -2^31 negative: that term is beyond the limit as well.
  const __m256i beyond = _mm256_or_si256(_mm256_cmpgt_epi32(magnitudes, termLimit),
                                         _mm256_cmpgt_epi32(_mm256_setzero_si256(), magnitudes));
  return _mm256_movemask_epi8(beyond) != 0;
}

// Thirty-two terms at a time while their magnitudes together could not take the running sum
// beyond the limit; then eight at a time, with the running sums of the eight formed side by
// side, to the first one beyond; term by term only from a term beyond the limit itself.
__attribute__((target("avx2"))) ExactPrefix PrefixAvx2(const std::int32_t* terms) {
  constexpr int WIDE = 32;
  const __m256i termLimit = _mm256_set1_epi32(1 << 24);
  std::int32_t sum = 0;
  int j = 0;
  for (; j < SAMPLES_PER_POINT; j += WIDE) {
    const __m256i g0 = Load8(terms + j);
    const __m256i g1 = Load8(terms + j + 8);
    const __m256i g2 = Load8(terms + j + 16);
    const __m256i g3 = Load8(terms + j + 24);
    const __m256i m0 = _mm256_abs_epi32(g0);
    const __m256i m1 = _mm256_abs_epi32(g1);
    const __m256i m2 = _mm256_abs_epi32(g2);
    const __m256i m3 = _mm256_abs_epi32(g3);
    // As unsigned numbers the largest magnitude is beyond the limit whenever any term is.
    const __m256i largest = _mm256_max_epu32(_mm256_max_epu32(m0, m1), _mm256_max_epu32(m2, m3));
    if (AnyBeyond(largest, termLimit)) break;
    // Each term within 2^24: neither lane sum can wrap.
    const __m256i magnitudes = _mm256_add_epi32(_mm256_add_epi32(m0, m1), _mm256_add_epi32(m2, m3));
    if ((sum < 0 ? -std::int64_t{sum} : sum) + LaneSum(magnitudes) > PREFIX_LIMIT) break;
    sum += LaneSum(_mm256_add_epi32(_mm256_add_epi32(g0, g1), _mm256_add_epi32(g2, g3)));
  }
  const __m256i upper = _mm256_set1_epi32(static_cast<std::int32_t>(PREFIX_LIMIT));
  const __m256i lower = _mm256_set1_epi32(static_cast<std::int32_t>(-PREFIX_LIMIT));
  const __m256i lastLane = _mm256_set1_epi32(7);
  const __m256i fourthLane = _mm256_set1_epi32(3);
  __m256i running = _mm256_set1_epi32(sum);
  for (; j < SAMPLES_PER_POINT; j += 8) {
    const __m256i group = Load8(terms + j);
    if (AnyBeyond(_mm256_abs_epi32(group), termLimit)) break;
    // Running sums within each half, then the lower half's total carried into the upper; no
    // sum can wrap, since the one before the group and each term lie within 2^24.
    __m256i sums = _mm256_add_epi32(group, _mm256_slli_si256(group, 4));
    sums = _mm256_add_epi32(sums, _mm256_slli_si256(sums, 8));
    const __m256i carry = _mm256_blend_epi32(_mm256_setzero_si256(),
                                             _mm256_permutevar8x32_epi32(sums, fourthLane), 0xF0);
    sums = _mm256_add_epi32(_mm256_add_epi32(sums, carry), running);
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi32(sums, upper), _mm256_cmpgt_epi32(lower, sums));
    const int beyond = _mm256_movemask_ps(_mm256_castsi256_ps(outside));
    if (beyond != 0) {
      alignas(32) std::int32_t values[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(values), sums);
      const int first = __builtin_ctz(static_cast<unsigned>(beyond));
      return {j + first, first == 0 ? _mm256_cvtsi256_si32(running) : values[first - 1]};
    }
    running = _mm256_permutevar8x32_epi32(sums, lastLane);
  }
  return PrefixPlain(terms, j, _mm256_cvtsi256_si32(running));
}

__attribute__((target("avx2"))) ExactSums SumAvx2(const SampleBlock& samples,
                                                  SecondOrderTerms& stored) {
  const __m256i shift = _mm256_set1_epi32(static_cast<std::int32_t>(SHIFT));
  const __m256i zero = _mm256_setzero_si256();
  Avx2Block blockA{zero, zero};
  Avx2Block blockB{zero, zero};
  Avx2Block blockC{zero, zero};
  Avx2Block blockD{zero, zero};
  Avx2Block blockE{zero, zero};
  for (int j = 0; j < SAMPLES_PER_POINT; j += 8) {
    if (j % LINE_SAMPLES == 0) PrefetchFollowingLines(samples, j);
    const __m256i a = Load8(samples.blockA + j);
    const __m256i b = Load8(samples.blockB + j);
    Add(blockA, a, shift);
    Add(blockB, b, shift);
    const __m256i c = _mm256_sub_epi32(Load8(samples.blockC + j), _mm256_mullo_epi32(a, a));
    const __m256i d = _mm256_sub_epi32(Load8(samples.blockD + j), _mm256_mullo_epi32(b, b));
    const __m256i e = _mm256_sub_epi32(Load8(samples.blockE + j), _mm256_mullo_epi32(a, b));
    Add(blockC, c, shift);
    Add(blockD, d, shift);
    Add(blockE, e, shift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stored.c + j), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stored.d + j), d);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stored.e + j), e);
  }
  const Avx2Block* const blocks[SUM_COUNT] = {&blockA, &blockB, &blockC, &blockD, &blockE};
  std::uint32_t sums[SUM_COUNT];
  std::uint32_t bits[SUM_COUNT];
  for (int k = 0; k < SUM_COUNT; ++k) {
    sums[k] = Total8(blocks[k]->sum, false);
    bits[k] = Total8(blocks[k]->bits, true);
  }
  return Finish(sums, bits);
}

#endif

SumKernel FastestKernel() {
  if (KernelAvailable(SumKernel::AVX2)) return SumKernel::AVX2;
  if (KernelAvailable(SumKernel::SSE2)) return SumKernel::SSE2;
  return SumKernel::PLAIN;
}

}  // namespace

bool KernelAvailable(SumKernel kernel) {
  switch (kernel) {
    case SumKernel::PLAIN:
      return true;
    case SumKernel::SSE2:
#if defined(TRAVERSE_X86_64_KERNELS)
      return true;
#else
      return false;
#endif
    case SumKernel::AVX2:
#if defined(TRAVERSE_AVX2_KERNEL)
      return platform::ProcessorHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

ExactSums SumExactly(SumKernel kernel, const SampleBlock& samples, SecondOrderTerms& terms) {
  switch (kernel) {
#if defined(TRAVERSE_AVX2_KERNEL)
    case SumKernel::AVX2:
      return SumAvx2(samples, terms);
#endif
#if defined(TRAVERSE_X86_64_KERNELS)
    case SumKernel::SSE2:
      return SumSse2(samples, terms);
#endif
    default:
      return SumPlain(samples, terms);
  }
}

ExactPrefix FindExactPrefix(SumKernel kernel, const std::int32_t* terms) {
#if defined(TRAVERSE_AVX2_KERNEL)
  if (kernel == SumKernel::AVX2) return PrefixAvx2(terms);
#endif
  (void)kernel;
  return PrefixPlain(terms, 0, 0);
}

ExactPrefix FindExactPrefix(const std::int32_t* terms) {
  static const SumKernel fastest = FastestKernel();
  return FindExactPrefix(fastest, terms);
}

ExactSums SumExactly(const SampleBlock& samples, SecondOrderTerms& terms) {
  static const SumKernel fastest = FastestKernel();
  return SumExactly(fastest, samples, terms);
}

}  // namespace averaging
