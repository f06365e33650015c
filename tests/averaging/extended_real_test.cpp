// Tests of the 64-bit-significand chain arithmetic: focused cases, and millions of random
// operands checked against long double where that has a 64-bit significand.
#include "averaging/extended_real.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>

namespace averaging {

// GoogleTest finds this by argument-dependent lookup, which does not look into unnamed namespaces,
// so it has to stay out here beside the tests' own unnamed one. The value printed is significand x
// 2^(exponent - 63); 1 comes out as +0x8000000000000000 x 2^(0 - 63). The switch back to std::dec
// keeps the exponent, and whatever the caller prints next, out of hexadecimal.
void PrintTo(const SoftExtended& value, std::ostream* out) {
  *out << (value.negative ? "-" : "+") << "0x" << std::hex << value.significand << std::dec
       << " x 2^(" << value.exponent << " - 63)";
}

// The low half is not padded with zeros, so read the two halves as separate numbers: {1, 0} prints
// as 0x1:0 and means 2^64.
void PrintTo(const Unsigned128& value, std::ostream* out) {
  *out << "0x" << std::hex << value.high << ":" << value.low << std::dec;
}

namespace {

// The leading bit of a normalized significand. With exponent 0 it stands for exactly 1, so {false,
// e, TOP} in the tables below is 2^e.
constexpr std::uint64_t TOP = std::uint64_t{1} << 63;
constexpr std::uint64_t ALL_ONES = ~std::uint64_t{0};
// Where this is false, the tests against long double skip themselves at run time, while the
// conversions are still compiled.
constexpr bool LONG_DOUBLE_IS_REFERENCE = LDBL_MANT_DIG == 64;

// Comparing bit patterns tells -0 from +0, which == on floats does not.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
float PowerOfTwo(int exponent) { return std::ldexp(1.0F, exponent); }

// Exact conversions between the software form and long double; only meaningful, and only
// used, when long double has a 64-bit significand.
long double LongDoubleFromSoft(SoftExtended value) {
  // The cast is exact only because long double has 64 significand bits. The scaling is exact as
  // long as the exponent stays inside the range of long double, which the exponents drawn in these
  // tests, within about 600 of zero, do by a wide margin.
  const long double magnitude =
      std::ldexp(static_cast<long double>(value.significand), value.exponent - 63);
  return value.negative ? -magnitude : magnitude;
}

SoftExtended SoftFromLongDouble(long double value) {
  const bool negative = std::signbit(value);
  // Zero needs its own path: frexp returns exponent 0 for it, and the general formula would give
  // exponent -1, while the software form writes zero with exponent 0. The sign is read with
  // signbit because -0 < 0 is false.
  if (value == 0.0L) {
    return {negative, 0, 0};
  }
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
  // A fraction in [0.5, 1) times 2^64 lies in [2^63, 2^64), so the leading bit is set and nothing
  // is lost in the cast. For 1, frexp gives 0.5 and exponent 1, which becomes {false, 0, 2^63}.
  return {negative, exponent - 1, static_cast<std::uint64_t>(std::ldexp(fraction, 64))};
}

// Puts a software value into whichever form ExtendedReal has in this build.
[[maybe_unused]] void AssignValue(SoftExtended& target, SoftExtended value) { target = value; }
// The type of ExtendedReal::value picks the overload at compile time; the other one then has no
// caller, hence maybe_unused on both.
[[maybe_unused]] void AssignValue(long double& target, SoftExtended value) {
  target = LongDoubleFromSoft(value);
}
// Fills the value directly instead of going through ToExtended, which starts from a float. This
// way RoundToFloat32 can be given full 64-bit significands and exponents that no float has.
ExtendedReal ExtendedFromSoft(SoftExtended value) {
  ExtendedReal result;
  AssignValue(result.value, value);
  return result;
}

// ---- The two shapes of result chain, as sequences of steps ----

struct Step {
  // False means multiply. A subtraction with a negative operand adds, which the cases below use to
  // put a small residue on top of a product.
  bool subtract = false;
  float operand = 0.0F;
};

// Only the first stepCount entries are run. An entry left at its default is a multiplication by 0,
// so a count that is too large would wipe out the result.
struct Chain {
  float mean = 0.0F;
  std::array<Step, 4> steps{};
  int stepCount = 0;
};

// ((mean x countFactor) - offset) x factor
Chain MeanChain(float mean, float countFactor, float offset, float factor) {
  // The empty fourth entry only fills the array; the count of 3 keeps it from being applied.
  return {mean, {{{false, countFactor}, {true, offset}, {false, factor}, {}}}, 3};
}

// (((mean x countFactor) x countFactor) x first) x second
Chain MomentChain(float mean, float countFactor, float first, float second) {
  return {mean, {{{false, countFactor}, {false, countFactor}, {false, first}, {false, second}}}, 4};
}

// One step is one operation with a single rounding to 64 bits, which lets a caller compare the
// value after each step.
SoftExtended ApplySoft(SoftExtended value, Step step) {
  return step.subtract ? SoftSubtract(value, step.operand) : SoftMultiply(value, step.operand);
}

// Widening a float to long double is exact, so the only rounding here is that of the operation
// itself.
long double ApplyLongDouble(long double value, Step step) {
  const auto operand = static_cast<long double>(step.operand);
  return step.subtract ? value - operand : value * operand;
}

// Nothing is rounded to float before the last line, so intermediate values may leave the float
// range and come back.
Float32Rounding EvaluateSoft(const Chain& chain) {
  SoftExtended value = SoftFromFloat(chain.mean);
  for (int i = 0; i < chain.stepCount; ++i) {
    value = ApplySoft(value, chain.steps[static_cast<std::size_t>(i)]);
  }
  return SoftRoundToFloat32(value);
}

// Written the way the program writes its chains.
Float32Rounding EvaluateExtended(const Chain& chain) {
  ExtendedReal value = ToExtended(chain.mean);
  for (int i = 0; i < chain.stepCount; ++i) {
    const Step step = chain.steps[static_cast<std::size_t>(i)];
    value = step.subtract ? Subtract(value, step.operand) : Multiply(value, step.operand);
  }
  return RoundToFloat32(value);
}

// The hardware's own conversion, with infinity as the sign of overflow.
Float32Rounding ReferenceRounding(long double value) {
  // Values reaching this line are finite: even four factors near FLT_MAX multiply to about 2^512,
  // far inside the range of a long double with a 64-bit significand. An infinity can therefore
  // only come from the narrowing itself.
  const auto rounded = static_cast<float>(value);
  return {rounded, std::isinf(rounded)};
}

::testing::AssertionResult SameRounding(Float32Rounding actual, Float32Rounding expected) {
  // The bits are compared, not the values, so a zero with the wrong sign fails. The overflow flag
  // has to match as well.
  if (Bits(actual.value) == Bits(expected.value) && actual.overflow == expected.overflow) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "got 0x" << Bits(actual.value) << (actual.overflow ? " overflow" : "")
         << ", expected 0x" << Bits(expected.value) << (expected.overflow ? " overflow" : "");
}

// ---- Wide products ----

TEST(MultiplyWideTest, KnownProductsByBothMethods) {
  struct Case {
    std::uint64_t left;
    std::uint64_t right;
    Unsigned128 product;
  };
  // The products are exact 128-bit values, written as high and low halves. For example (2^64 -
  // 1)^2 = 2^128 - 2^65 + 1, which is high 2^64 - 2 and low 1.
  const Case cases[] = {
      {0, ALL_ONES, {0, 0}},
      {1, ALL_ONES, {0, ALL_ONES}},
      {ALL_ONES, ALL_ONES, {0xFFFFFFFFFFFFFFFE, 1}},
      {TOP, 2, {1, 0}},
      {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
      {std::uint64_t{1} << 32, std::uint64_t{1} << 32, {1, 0}},
      {ALL_ONES,
       0xFFFFFFFF00000001,
       {0xFFFFFFFF00000000, 0xFFFFFFFF}},  // carries through the middle
      {0x123456789ABCDEF0, 0x0FEDCBA987654321, {0x0121FA00AD77D742, 0x2236D88FE5618CF0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.left << " x " << c.right);
    EXPECT_EQ(MultiplyWideByHalves(c.left, c.right), c.product);
    // Swapping the operands exchanges the two cross products of the halves, so a carry dropped
    // from just one of them shows up in one of the two orders.
    EXPECT_EQ(MultiplyWideByHalves(c.right, c.left), c.product);
    EXPECT_EQ(MultiplyWide(c.left, c.right), c.product);
  }
}

TEST(MultiplyWideTest, HalvesAgreeWithTheCompilersProduct) {
#if defined(__SIZEOF_INT128__)
  // __extension__ keeps pedantic builds from warning about the non-standard 128-bit type.
  __extension__ typedef unsigned __int128 Product;
  std::mt19937_64 engine(0x5EED0001);
  for (int i = 0; i < 1'000'000; ++i) {
    // Mix full-width values with values whose halves are all zeros or all ones.
    std::uint64_t left = engine();
    std::uint64_t right = engine();
    // Rounds with i % 4 == 0 keep both operands fully random. The others force an upper half of
    // ones, a lower half of zeros, or a left operand within 255 of 2^64 - 1; random draws would
    // almost never produce these, and they stress the carries between halves.
    if (i % 4 == 1) left |= 0xFFFFFFFF00000000;
    if (i % 4 == 2) right &= 0xFFFFFFFF00000000;
    if (i % 4 == 3) left = ALL_ONES - (left & 0xFF);
    // The cast has to come before the multiplication; two 64-bit operands would give a 64-bit
    // product without its high half.
    const Product product = static_cast<Product>(left) * right;
    const Unsigned128 expected{static_cast<std::uint64_t>(product >> 64),
                               static_cast<std::uint64_t>(product)};
    ASSERT_EQ(MultiplyWideByHalves(left, right), expected) << std::hex << left << " x " << right;
  }
#else
  GTEST_SKIP() << "the compiler has no 128-bit integer to compare with";
#endif
}

// ---- The software form, one operation at a time ----

TEST(SoftFromFloatTest, GivesTheOneNormalizedForm) {
  struct Case {
    std::uint32_t bits;
    SoftExtended expected;
  };
  // Subnormals are normalized too. The pattern 0x00000003 is 3 x 2^-149 = 1.5 x 2^-148, so its
  // exponent is -148 and its significand 0xC000000000000000. Both zeros keep their sign and have
  // exponent 0.
  const Case cases[] = {
      {0x3F800000, {false, 0, TOP}},                    // 1
      {0xC0200000, {true, 1, 0xA000000000000000}},      // -2.5
      {0x7F7FFFFF, {false, 127, 0xFFFFFF0000000000}},   // FLT_MAX
      {0x00800000, {false, -126, TOP}},                 // FLT_MIN
      {0x007FFFFF, {false, -127, 0xFFFFFE0000000000}},  // largest subnormal
      {0x00000003, {false, -148, 0xC000000000000000}},
      {0x80000001, {true, -149, TOP}},  // smallest subnormal, negative
      {0x00000000, {false, 0, 0}},
      {0x80000000, {true, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftFromFloat(FromBits(c.bits)), c.expected) << std::hex << c.bits;
  }
}

TEST(SoftRoundToFloat32Test, EveryFloatSurvivesTheRoundTrip) {
  // A stride through all finite bit patterns, both signs, normal and subnormal.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFF; bits += 1021) {
    // The loop counter has 64 bits because a 32-bit one could never exceed 0xFFFFFFFF and the loop
    // would not end. The stride is odd, so the low bits of the pattern keep changing too.
    const auto pattern = static_cast<std::uint32_t>(bits);
    // An exponent field of all ones marks infinities and NaNs, which are left out.
    if ((pattern & 0x7F800000) == 0x7F800000) {
      continue;
    }
    const Float32Rounding rounded = SoftRoundToFloat32(SoftFromFloat(FromBits(pattern)));
    ASSERT_TRUE(SameRounding(rounded, {FromBits(pattern), false})) << std::hex << pattern;
  }
}

TEST(SoftMultiplyTest, RoundsTheExactProductOnce) {
  struct Case {
    const char* name;
    SoftExtended left;
    float right;
    SoftExtended expected;
  };
  // The ties follow from the factor 1.5: (2^63 + 1) x 1.5 ends in 1.5 units and goes up to the
  // even 2, while (2^63 + 3) x 1.5 ends in 4.5 and goes down to 4. In the carry case,
  // 0x9249249249249249 x 7 is 2^66 - 1; that needs 66 bits, so it rounds up to 2^66, which after
  // the scaling by 2^-63 is 8.
  const Case cases[] = {
      {"tie with odd candidate rounds up",
       {false, 0, TOP + 1},
       1.5F,
       {false, 0, 0xC000000000000002}},
      {"tie with even candidate rounds down",
       {false, 0, TOP + 3},
       1.5F,
       {false, 0, 0xC000000000000004}},
      {"above the tie rounds up",
       {false, 0, TOP + 1},
       FromBits(0x3FC00001),
       {false, 0, 0xC000010000000002}},
      {"product with its leading bit at 127, below half",
       {false, 0, ALL_ONES},
       FromBits(0x3FFFFFFF),
       {false, 1, 0xFFFFFEFFFFFFFFFF}},
      {"rounding carries into the next power of two",
       {false, 0, 0x9249249249249249},
       7.0F,
       {false, 3, TOP}},
      {"subnormal factor", {true, 0, TOP}, FromBits(0x00000001), {true, -149, TOP}},
      {"negative factor", {false, 0, TOP}, -2.0F, {true, 1, TOP}},
      {"far outside the float range", {false, 400, TOP}, FLT_MAX, {false, 527, 0xFFFFFF0000000000}},
      {"zero by negative", {false, 0, 0}, -3.0F, {true, 0, 0}},
      {"negative zero by negative zero", {true, 0, 0}, -0.0F, {false, 0, 0}},
      {"negative by zero", {true, 5, TOP}, 0.0F, {true, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftMultiply(c.left, c.right), c.expected) << c.name;
  }
}

TEST(SoftSubtractTest, RoundsTheExactDifferenceOnce) {
  struct Case {
    const char* name;
    SoftExtended left;
    float right;
    SoftExtended expected;
  };
  const SoftExtended two64{false, 64, TOP};
  const SoftExtended one{false, 0, TOP};
  const SoftExtended oneAndUlp{false, 0, TOP + 1};
  const SoftExtended justBelowTwo{false, 0, ALL_ONES};
  // Spacing halves just below a power of two, which decides many of these cases. Under 2^64
  // neighbours are 1 apart, so 2^64 - 1.5 is a tie between 2^64 - 2 and 2^64 - 1. Under 1 they are
  // 2^-64 apart, so subtracting 2^-65 is a tie that returns to 1, and anything slightly larger
  // goes down. The zero cases follow the IEEE 754 rule for rounding to nearest: an exact
  // cancellation gives +0, and only -0 - +0 gives -0.
  const Case cases[] = {
      {"2^64 - 1.5: tie goes to the even 2^64 - 2", two64, 1.5F, {false, 63, 0xFFFFFFFFFFFFFFFE}},
      {"2^64 - 0.5: tie goes to the even 2^64", two64, 0.5F, two64},
      {"2^64 - 0.25 stays", two64, 0.25F, two64},
      {"2^64 - 0.75 goes down", two64, 0.75F, {false, 63, ALL_ONES}},
      {"1 + 2^-63 - 2^-64: tie goes to 1", oneAndUlp, PowerOfTwo(-64), one},
      {"1 - 2^-64 is exact", one, PowerOfTwo(-64), {false, -1, ALL_ONES}},
      {"1 - 2^-65: tie goes to 1", one, PowerOfTwo(-65), one},
      {"1 - just over 2^-65 goes down", one, FromBits(0x1F000001), {false, -1, ALL_ONES}},
      {"1 - smallest subnormal", one, FromBits(0x00000001), one},
      {"1 + smallest subnormal", one, FromBits(0x80000001), one},
      {"cancellation to 2^-23",
       {false, 0, TOP + (std::uint64_t{1} << 40)},
       1.0F,
       {false, -23, TOP}},
      {"cancellation to the last bit", oneAndUlp, 1.0F, {false, -63, TOP}},
      {"larger subtrahend gives its sign", one, 3.0F, {true, 1, TOP}},
      {"magnitudes add", {true, 0, TOP}, 1.0F, {true, 1, TOP}},
      {"adding carries out exactly", justBelowTwo, -PowerOfTwo(-63), {false, 1, TOP}},
      {"adding half an ulp: tie goes to 2", justBelowTwo, -PowerOfTwo(-64), {false, 1, TOP}},
      {"adding a quarter ulp stays", justBelowTwo, -PowerOfTwo(-65), justBelowTwo},
      {"far apart", {false, 500, TOP}, FLT_MAX, {false, 500, TOP}},
      {"x - x is +0", {true, 0, TOP}, -1.0F, {false, 0, 0}},
      {"-0 - +0 is -0", {true, 0, 0}, 0.0F, {true, 0, 0}},
      {"-0 - -0 is +0", {true, 0, 0}, -0.0F, {false, 0, 0}},
      {"+0 - +0 is +0", {false, 0, 0}, 0.0F, {false, 0, 0}},
      {"+0 - -0 is +0", {false, 0, 0}, -0.0F, {false, 0, 0}},
      {"0 - 2", {false, 0, 0}, 2.0F, {true, 1, TOP}},
      {"x - 0 is x", {true, 5, TOP + 5}, 0.0F, {true, 5, TOP + 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftSubtract(c.left, c.right), c.expected) << c.name;
  }
}

TEST(SoftRoundToFloat32Test, RoundsOnceToNearestEven) {
  struct Case {
    const char* name;
    SoftExtended value;
    std::uint32_t expectedBits;
    bool overflow;
  };
  const std::uint64_t half = std::uint64_t{1} << 39;  // half the last place of a float
  // A normal float keeps the top 24 of the 64 bits, hence the shifts by 40. Below 2^-126 the last
  // place stays at 2^-149 and fewer bits fit: at exponent -130 there are 20, so 0xABCDE followed
  // by F1... rounds up to 0xABCDF. A carry at the top of the subnormals gives FLT_MIN. At exponent
  // 127, 0xFFFFFF8000000000 is a tie with an odd candidate, so it goes up to 2^128 and overflows.
  const Case cases[] = {
      {"1 + half ulp: tie goes to 1", {false, 0, (0x800000ULL << 40) | half}, 0x3F800000, false},
      {"tie with odd candidate goes up", {false, 0, (0x800001ULL << 40) | half}, 0x3F800002, false},
      {"just above the tie", {false, 0, (0x800000ULL << 40) | half | 1}, 0x3F800001, false},
      {"just below the tie", {false, 0, (0x800001ULL << 40) | (half - 1)}, 0x3F800001, false},
      {"carry into the next binade", {false, 0, ALL_ONES}, 0x40000000, false},
      {"FLT_MAX", {false, 127, 0xFFFFFF0000000000}, 0x7F7FFFFF, false},
      {"just below the overflow tie", {false, 127, 0xFFFFFF7FFFFFFFFF}, 0x7F7FFFFF, false},
      {"the tie above FLT_MAX overflows", {false, 127, 0xFFFFFF8000000000}, 0x7F800000, true},
      {"negative overflow", {true, 127, 0xFFFFFF8000000000}, 0xFF800000, true},
      {"2^128", {false, 128, TOP}, 0x7F800000, true},
      {"huge exponent", {true, 40000, TOP}, 0xFF800000, true},
      {"FLT_MIN", {false, -126, TOP}, 0x00800000, false},
      {"carry out of the subnormals", {false, -127, ALL_ONES}, 0x00800000, false},
      {"subnormal keeps 20 bits", {false, -130, 0xABCDEF1234567890}, 0x000ABCDF, false},
      {"smallest subnormal", {false, -149, TOP}, 0x00000001, false},
      {"1.5 x smallest: tie goes to 2", {false, -149, 0xC000000000000000}, 0x00000002, false},
      {"half the smallest: tie goes to 0", {false, -150, TOP}, 0x00000000, false},
      {"minus half the smallest", {true, -150, TOP}, 0x80000000, false},
      {"just above half the smallest", {false, -150, TOP + 1}, 0x00000001, false},
      {"just below half the smallest", {false, -151, ALL_ONES}, 0x00000000, false},
      {"far below", {true, -1000000, TOP}, 0x80000000, false},
      {"+0", {false, 0, 0}, 0x00000000, false},
      {"-0", {true, 0, 0}, 0x80000000, false},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SameRounding(SoftRoundToFloat32(c.value), {FromBits(c.expectedBits), c.overflow}))
        << c.name;
  }
}

// ---- Whole chains, through both the software form and the program's type ----

TEST(ExtendedRealTest, ChainsRoundEveryStepTo64BitsAndOnlyTheEndTo32) {
  struct Case {
    const char* name;
    Chain chain;
    std::uint32_t expectedBits;
    bool overflow;
  };
  // 65281 x 257 x 2^-24 is exactly 1 + 2^-24, a tie for the final rounding; a small offset
  // decides whether the 64-bit step keeps the chain off the tie.
  const float tieMean = 65281.0F;
  // Both 65281 and 257 x 2^-24 are exact floats, so the first step of the chain gives 1 + 2^-24
  // without rounding.
  const float tieFactor = std::ldexp(257.0F, -24);
  const float belowHalfUlp = std::ldexp(16777215.0F, 79);  // 2^103 - 2^79
  // The four residue cases rest on 64-bit neighbours being 2^-63 apart just above 1. An added
  // 2^-65 is dropped and 2^-64 is a tie that goes to even, so both fall back to 1 + 2^-24 and then
  // to 1. The float just above 2^-64 rounds to a full 2^-63, and 2^-62 is kept exactly, so both
  // end at 0x3F800001. Rounding the steps to 53 bits would lose that 2^-62.
  const Case cases[] = {
      {"final tie goes up to even", MeanChain(FromBits(0x3F800001), 1.5F, 0.0F, 1.0F), 0x3FC00002,
       false},
      {"final tie goes down to even", MeanChain(FromBits(0x3F800003), 1.5F, 0.0F, 1.0F), 0x3FC00004,
       false},
      {"64-bit step drops a residue below its half",
       MeanChain(tieMean, tieFactor, -PowerOfTwo(-65), 1.0F), 0x3F800000, false},
      {"64-bit tie goes to even, then the final tie too",
       MeanChain(tieMean, tieFactor, -PowerOfTwo(-64), 1.0F), 0x3F800000, false},
      {"residue above the 64-bit tie survives",
       MeanChain(tieMean, tieFactor, -FromBits(0x1F800001), 1.0F), 0x3F800001, false},
      {"residue too small for 53 bits is kept by 64",
       MeanChain(tieMean, tieFactor, -PowerOfTwo(-62), 1.0F), 0x3F800001, false},
      {"FLT_MAX", MomentChain(FLT_MAX, 1.0F, 1.0F, 1.0F), 0x7F7FFFFF, false},
      {"just under half an ulp above FLT_MAX rounds down",
       MeanChain(FLT_MAX, 1.0F, -belowHalfUlp, 1.0F), 0x7F7FFFFF, false},
      {"half an ulp above FLT_MAX overflows", MeanChain(FLT_MAX, 1.0F, -PowerOfTwo(103), 1.0F),
       0x7F800000, true},
      {"negative overflow", MeanChain(-FLT_MAX, 1.0F, PowerOfTwo(103), 1.0F), 0xFF800000, true},
      {"far beyond the range", MomentChain(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MIN), 0x7F800000, true},
      {"intermediates above the float range come back", MomentChain(FLT_MAX, 2.0F, 0.5F, 0.5F),
       0x7F7FFFFF, false},
      {"intermediates below the float range come back",
       MomentChain(FromBits(0x00000001), PowerOfTwo(-100), PowerOfTwo(100), PowerOfTwo(100)),
       0x00000001, false},
      {"half the smallest subnormal goes to 0", MomentChain(1.0F, PowerOfTwo(-75), 1.0F, 1.0F),
       0x00000000, false},
      {"1.5 x the smallest subnormal goes to 2", MomentChain(3.0F, PowerOfTwo(-75), 1.0F, 1.0F),
       0x00000002, false},
      {"2.5 x the smallest subnormal goes to 2", MomentChain(5.0F, PowerOfTwo(-75), 1.0F, 1.0F),
       0x00000002, false},
      {"just above half the smallest subnormal",
       MomentChain(FromBits(0x3F800001), PowerOfTwo(-75), 1.0F, 1.0F), 0x00000001, false},
      {"subnormal keeps the bits it has room for",
       MomentChain(FromBits(0x3F800001), PowerOfTwo(-70), 1.0F, -1.0F), 0x80000200, false},
      {"tie between the largest subnormal and FLT_MIN",
       MeanChain(FromBits(0x3F7FFFFF), FLT_MIN, 0.0F, 1.0F), 0x00800000, false},
      {"underflow to zero keeps the sign",
       MomentChain(-1.0F, PowerOfTwo(-100), PowerOfTwo(-100), 1.0F), 0x80000000, false},
      {"cancellation gives +0", MeanChain(3.0F, 0.5F, 1.5F, 2.0F), 0x00000000, false},
      {"cancellation by a negative factor gives -0", MeanChain(3.0F, 0.5F, 1.5F, -2.0F), 0x80000000,
       false},
      {"all-zero block: minus the offset times the factor", MeanChain(0.0F, 3.0F, 1.5F, 2.0F),
       0xC0400000, false},
      {"-0 minus +0 stays -0", MeanChain(-0.0F, 1.0F, 0.0F, 1.0F), 0x80000000, false},
      {"-0 through two negative factors", MomentChain(-0.0F, 1.0F, -1.0F, -1.0F), 0x80000000,
       false},
  };
  for (const Case& c : cases) {
    const Float32Rounding expected{FromBits(c.expectedBits), c.overflow};
    // Both forms run against the same expected bits, so the software form is covered even in a
    // build where ExtendedReal holds a long double.
    EXPECT_TRUE(SameRounding(EvaluateSoft(c.chain), expected)) << "software form: " << c.name;
    EXPECT_TRUE(SameRounding(EvaluateExtended(c.chain), expected)) << "ExtendedReal: " << c.name;
  }
}

TEST(ExtendedRealTest, OverflowIsFoundWithoutRaisingTheOverflowFlag) {
  // A flag that is not raised cannot trap, whatever traps the program enables. Volatile
  // operands keep the compiler from working the results out beforehand.
  volatile float largest = FLT_MAX;
  volatile float two = 2.0F;
  volatile float belowHalfUlp = std::ldexp(16777215.0F, 79);  // 2^103 - 2^79
  for (const float sign : {1.0F, -1.0F}) {
    // The doubled value, about 2^129, fits the extended form, so it is only in the later rounding
    // to float that it leaves the range.
    const ExtendedReal doubled = Multiply(ToExtended(sign * largest), two);
    // Subtracting an operand of the opposite sign moves the value away from zero, to just under
    // half a unit above FLT_MAX in magnitude. That must round back to FLT_MAX without being
    // reported as overflow.
    const ExtendedReal roundsDown = Subtract(ToExtended(sign * largest), -sign * belowHalfUlp);
    // Cleared after the operands are ready, so the flag read below tells only about the two calls
    // to RoundToFloat32. It is read before the expectations, which do arithmetic of their own.
    std::feclearexcept(FE_ALL_EXCEPT);
    const Float32Rounding overflowing = RoundToFloat32(doubled);
    const Float32Rounding largestAgain = RoundToFloat32(roundsDown);
    const bool raised = std::fetestexcept(FE_OVERFLOW) != 0;
    EXPECT_FALSE(raised) << sign;
    EXPECT_TRUE(SameRounding(overflowing, {sign * std::numeric_limits<float>::infinity(), true}));
    EXPECT_TRUE(SameRounding(largestAgain, {sign * FLT_MAX, false}));
  }
}

// ---- Random operands against long double ----

constexpr std::uint64_t SEED = 0x7472617665727365;

// Floats that sit on boundaries or make products land on ties.
const std::array<std::uint32_t, 20> EXTREME_FLOATS = {
    0x00000000, 0x00000001, 0x00000002, 0x007FFFFF, 0x00400000, 0x00800000, 0x00800001,
    0x7F7FFFFF, 0x7F7FFFFE, 0x7F000000, 0x3F800000, 0x3F800001, 0x3F7FFFFF, 0x3FC00000,
    0x5F800000, 0x1F800000, 0x5F7FFFFF, 0x40E00000, 0x37808000, 0x477F0100,
};
// Significands with few bits, or a pattern at both ends, scaled by any power of two.
const std::array<std::uint32_t, 10> SHORT_SIGNIFICANDS = {
    1, 3, 5, 7, 9, 255, 0x800001, 0xFFFFFF, 0xC00001, 0x800003,
};

// Half of the results are random bit patterns, a quarter come from the extreme values, and a
// quarter are short significands at a random scale. One 64-bit draw supplies separate bits for the
// sign, the choice of kind, the table index and the pattern.
float DrawFloat(std::mt19937_64& engine) {
  const std::uint64_t draw = engine();
  const auto sign = static_cast<std::uint32_t>(draw & 1) << 31;
  switch ((draw >> 1) % 8) {
    case 0:
    case 1:
    case 2:
    case 3: {
      auto bits = static_cast<std::uint32_t>(draw >> 32);
      if ((bits & 0x7F800000) == 0x7F800000) {
        // Flipping this bit turns the exponent field from 255 into 127, so the result has a
        // magnitude in [1, 2) and keeps its sign and fraction; the pattern of infinity becomes 1.
        bits ^= 0x40000000;  // infinity or NaN: move it to a finite binade
      }
      return FromBits(bits);
    }
    case 4:
    case 5:
      return FromBits(
          sign | EXTREME_FLOATS[static_cast<std::size_t>((draw >> 8) % EXTREME_FLOATS.size())]);
    default: {
      // Only the exponent, from -172 to 127, is drawn again on a retry; the significand stays
      // fixed by the first draw. Scaling 1 by 2^-172 gives zero and scaling 0xFFFFFF by 2^127
      // gives infinity, and both are rejected. Each table entry has exponents that work, so the
      // loop ends.
      for (;;) {
        const double significand =
            SHORT_SIGNIFICANDS[static_cast<std::size_t>((draw >> 8) % SHORT_SIGNIFICANDS.size())];
        const int exponent = static_cast<int>(engine() % 300) - 172;
        const auto value = static_cast<float>(std::ldexp(significand, exponent));
        if (std::isfinite(value) && value != 0.0F) {
          return sign != 0 ? -value : value;
        }
      }
    }
  }
}

// A value of the software form within the exponents a chain can reach.
SoftExtended DrawSoft(std::mt19937_64& engine) {
  const std::uint64_t draw = engine();
  // Setting the top bit keeps the significand normalized, which the patterns below preserve.
  std::uint64_t significand = engine() | TOP;
  switch (draw % 8) {
    case 0:
      significand = TOP;
      break;
    case 1:
      significand = ALL_ONES;
      break;
    case 2:
      significand = TOP | (significand & 0xFF);
      break;
    case 3:
      significand &= ~((std::uint64_t{1} << 40) - 1);  // a float's significand
      break;
    case 4:
      // The upper 24 bits followed by exactly half a unit: a tie for the rounding to float when
      // the exponent is in the normal range.
      significand = (significand & ~((std::uint64_t{1} << 40) - 1)) | (std::uint64_t{1} << 39);
      break;
    default:
      break;
  }
  if ((draw >> 3) % 64 == 0) {
    // Zero, with either sign, has to have exponent 0 to match the one form that SoftFromLongDouble
    // gives.
    return {((draw >> 9) & 1) != 0, 0, 0};
  }
  // The cast to a signed type comes before the subtraction; in unsigned arithmetic a remainder
  // below 600 would wrap. The range is -600 to 600.
  const auto exponent = static_cast<std::int32_t>((draw >> 10) % 1201) - 600;
  return {((draw >> 9) & 1) != 0, exponent, significand};
}

TEST(AgainstLongDoubleTest, SingleOperationsMatch) {
  if (!LONG_DOUBLE_IS_REFERENCE) {
    GTEST_SKIP() << "long double has no 64-bit significand here";
  }
  std::mt19937_64 engine(SEED);
  for (int i = 0; i < 1'000'000; ++i) {
    const float right = DrawFloat(engine);
    SoftExtended left = DrawSoft(engine);
    const SoftExtended rightSoft = SoftFromFloat(right);
    const std::uint64_t shape = engine() % 4;
    // Shape 1 places the exponents at most 70 apart, a little more than the 64 bits of the
    // significand, so the smaller operand ranges from full overlap to lying wholly below the last
    // place. Shapes 0 and 3 leave the two operands unrelated.
    if (shape == 1 && rightSoft.significand != 0 && left.significand != 0) {
      // Near the other operand, where differences cancel or are decided by far-off bits.
      left.exponent = rightSoft.exponent + static_cast<std::int32_t>(engine() % 141) - 70;
    } else if (shape == 2 && rightSoft.significand != 0) {
      // Within a few units of the last place of the float itself.
      const std::uint64_t units = engine() % 5;
      left = rightSoft;
      left.negative = (engine() & 1) != 0;
      if ((engine() & 1) != 0) {
        // A float's significand has 40 zero bits at the bottom, so adding up to 4 units cannot
        // carry out of the top.
        left.significand += units;
      } else if (left.significand == TOP) {
        // Subtracting units from 2^63 would clear the leading bit and leave the value
        // unnormalized. The neighbours below use the next lower exponent instead: starting from 1
        // with units 0, this gives 1 - 2^-64.
        left = {left.negative, left.exponent - 1, ALL_ONES - units};  // just below the power of two
      } else {
        left.significand -= units;
      }
    }
    const long double leftReference = LongDoubleFromSoft(left);
    // Checks the test's own conversions first, so that a mismatch further down points at the
    // arithmetic and not at the reference.
    ASSERT_EQ(SoftFromLongDouble(leftReference), left);
    ASSERT_EQ(SoftFromFloat(right), SoftFromLongDouble(right)) << Bits(right);
    ASSERT_EQ(SoftMultiply(left, right), SoftFromLongDouble(leftReference * right))
        << ::testing::PrintToString(left) << " x " << std::hex << Bits(right);
    ASSERT_EQ(SoftSubtract(left, right), SoftFromLongDouble(leftReference - right))
        << ::testing::PrintToString(left) << " - " << std::hex << Bits(right);
  }
}

TEST(AgainstLongDoubleTest, RoundingToFloat32Matches) {
  if (!LONG_DOUBLE_IS_REFERENCE) {
    GTEST_SKIP() << "long double has no 64-bit significand here";
  }
  std::mt19937_64 engine(SEED + 1);
  for (int i = 0; i < 1'000'000; ++i) {
    SoftExtended value = DrawSoft(engine);
    if (value.significand != 0) {
      // DrawSoft's exponents reach from -600 to 600, where most values would round to zero or
      // infinity. The narrower range still crosses both ends: the tie at 2^-150 and the overflow
      // at 2^128.
      value.exponent = static_cast<std::int32_t>(engine() % 291) - 160;  // -160 to 130
    }
    if (value.significand != 0 && engine() % 2 == 0) {
      // Put the bits below the rounding place exactly on, or one unit off, the tie.
      const int shift = value.exponent >= -126 ? 40 : 40 - 126 - value.exponent;
      // The shift is the number of bits dropped: 40 for normal results, 44 at exponent -130, 63 at
      // -149. From -150 down no bit is kept, and a shift by 64 would be undefined, so the value
      // stays as drawn.
      if (shift < 64) {
        const std::uint64_t below = (std::uint64_t{1} << shift) - 1;
        value.significand = (value.significand & ~below) | (std::uint64_t{1} << (shift - 1));
        // Adding 0, 1 or 2 and then taking away 1 leaves the value one unit below the tie, on it,
        // or one above.
        value.significand += engine() % 3;
        value.significand -= 1;
      }
    }
    const Float32Rounding expected = ReferenceRounding(LongDoubleFromSoft(value));
    ASSERT_TRUE(SameRounding(SoftRoundToFloat32(value), expected))
        << ::testing::PrintToString(value);
    ASSERT_TRUE(SameRounding(RoundToFloat32(ExtendedFromSoft(value)), expected))
        << "ExtendedReal " << ::testing::PrintToString(value);
  }
}

// Rescales the last factor of a chain so that the result lands near 2^target, keeping the
// factor's sign and significand.
void AimLastFactor(Chain& chain, int target) {
  // Runs all steps but the last to learn the exponent that the last factor has to make up for. The
  // steps must therefore be final before this is called.
  SoftExtended beforeLast = SoftFromFloat(chain.mean);
  for (int i = 0; i + 1 < chain.stepCount; ++i) {
    beforeLast = ApplySoft(beforeLast, chain.steps[static_cast<std::size_t>(i)]);
  }
  float& factor = chain.steps[static_cast<std::size_t>(chain.stepCount - 1)].operand;
  // With a zero on either side the product is zero at any scale, so there is nothing to aim.
  if (beforeLast.significand == 0 || factor == 0.0F) {
    return;
  }
  const std::int64_t exponent = static_cast<std::int64_t>(target) - beforeLast.exponent;
  // A float factor can only supply powers from 2^-149 to 2^127; outside that the chain stays as it
  // was.
  if (exponent < -149 || exponent > 127) {
    return;
  }
  // Keeps sign and fraction and sets the exponent field to that of 1, so -6 becomes -1.5. The
  // result then lies within a factor of 4 above 2^target, since both significands are in [1, 2).
  // When the exponent is subnormal, the scaling below may round the fraction.
  const float significand = FromBits((Bits(factor) & 0x807FFFFF) | 0x3F800000);  // [1, 2)
  factor = std::ldexp(significand, static_cast<int>(exponent));
}

TEST(AgainstLongDoubleTest, WholeChainsMatchStepByStep) {
  if (!LONG_DOUBLE_IS_REFERENCE) {
    GTEST_SKIP() << "long double has no 64-bit significand here";
  }
  // The targets sit at the overflow limit, at the border between normal and subnormal, and around
  // the smallest subnormal and its half; 0 adds an ordinary size.
  constexpr std::array<int, 9> TARGETS = {127, 128, 126, -126, -127, -149, -150, -151, 0};
  // The seed is fixed and the standard defines this engine's sequence, so the chain number in a
  // failure message leads to the same operands on another run.
  std::mt19937_64 engine(SEED + 2);
  for (int i = 0; i < 1'000'000; ++i) {
    const float mean = DrawFloat(engine);
    const float countFactor = DrawFloat(engine);
    const float third = DrawFloat(engine);
    const float fourth = DrawFloat(engine);
    Chain chain = i % 2 == 0 ? MeanChain(mean, countFactor, third, fourth)
                             : MomentChain(mean, countFactor, third, fourth);
    if (i % 2 == 0 && engine() % 3 == 0) {
      // An offset within two units of the product: the difference cancels.
      const Float32Rounding product =
          SoftRoundToFloat32(SoftMultiply(SoftFromFloat(mean), countFactor));
      // Stepping the bit pattern by -2 to 2 moves to neighbouring floats. From a zero, stepping
      // down wraps to a NaN pattern, which the isfinite check rejects.
      const float near =
          FromBits(Bits(product.value) + static_cast<std::uint32_t>(engine() % 5) - 2);
      // The overflow check is needed as well: one step down from infinity is FLT_MAX, which is
      // finite but not near the true product.
      if (!product.overflow && std::isfinite(near)) {
        chain.steps[1].operand = near;
      }
    }
    // Comes after the offset has been replaced, because the aim depends on the value that the
    // earlier steps produce.
    if (engine() % 2 == 0) {
      AimLastFactor(chain, TARGETS[static_cast<std::size_t>(engine() % TARGETS.size())]);
    }

    // Both forms advance in lockstep, so a failure names the first step that differs and not just
    // a wrong final float.
    SoftExtended soft = SoftFromFloat(chain.mean);
    long double reference = chain.mean;
    for (int step = 0; step < chain.stepCount; ++step) {
      soft = ApplySoft(soft, chain.steps[static_cast<std::size_t>(step)]);
      reference = ApplyLongDouble(reference, chain.steps[static_cast<std::size_t>(step)]);
      ASSERT_EQ(soft, SoftFromLongDouble(reference))
          << "chain " << i << " step " << step << std::hex << " mean 0x" << Bits(chain.mean)
          << " operand 0x" << Bits(chain.steps[static_cast<std::size_t>(step)].operand);
    }
    const Float32Rounding expected = ReferenceRounding(reference);
    ASSERT_TRUE(SameRounding(SoftRoundToFloat32(soft), expected)) << "chain " << i;
    // The program's type is evaluated from the start and compared only after its final rounding.
    ASSERT_TRUE(SameRounding(EvaluateExtended(chain), expected)) << "ExtendedReal chain " << i;
  }
}

}  // namespace
}  // namespace averaging
