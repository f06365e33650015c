// Arithmetic with a 64-bit significand for the result chains, rounded once to a 32-bit real.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace averaging {

// A real with a 64-bit significand, done in integers so that every target gives the same
// bits. The value is (-1)^negative x significand x 2^(exponent - 63). Bit 63 of the
// significand is set except for zero, which has significand 0 and exponent 0 (either sign),
// so every value has exactly one form and == compares values.
// The int32 exponent is far wider than any chain of 32-bit factors needs, so intermediates
// never overflow or underflow. In this order the record fills 16 bytes, so that it is passed
// and returned in registers rather than through memory.
struct SoftExtended {
  bool negative = false;
  std::int32_t exponent = 0;
  std::uint64_t significand = 0;

  friend bool operator==(const SoftExtended&, const SoftExtended&) = default;
};

// All operands are finite 32-bit reals. Each operation rounds its exact result once to
// 64 bits, to nearest with ties to even; signed zeros behave as in IEEE arithmetic.
SoftExtended SoftFromFloat(float value);
SoftExtended SoftMultiply(SoftExtended left, float right);
SoftExtended SoftSubtract(SoftExtended left, float right);  // left - right

// A value rounded to a 32-bit real, to nearest with ties to even, through the subnormal
// range down to zero. overflow is set, and value is the infinity of the right sign, when the
// rounded magnitude is beyond FLT_MAX; the caller reports it.
struct Float32Rounding {
  float value = 0.0F;
  bool overflow = false;
};
Float32Rounding SoftRoundToFloat32(SoftExtended value);

// The full 128-bit product of two 64-bit integers. MultiplyWide uses the compiler's 128-bit
// integer where there is one, unless TRAVERSE_NO_INT128 is defined; otherwise, and always
// in MultiplyWideByHalves, it is put together from four 32 x 32 products.
struct Unsigned128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  friend bool operator==(const Unsigned128&, const Unsigned128&) = default;
};
Unsigned128 MultiplyWide(std::uint64_t left, std::uint64_t right);
Unsigned128 MultiplyWideByHalves(std::uint64_t left, std::uint64_t right);

// The type the program's result chains use: the hardware's long double where that has a
// 64-bit significand, the software form everywhere else or when TRAVERSE_SOFT_EXTENDED is
// defined. Both give the same bits.
#if LDBL_MANT_DIG == 64 && !defined(TRAVERSE_SOFT_EXTENDED)

constexpr bool USES_SOFT_EXTENDED = false;

struct ExtendedReal {
  long double value = 0.0L;
};

inline ExtendedReal ToExtended(float value) { return {static_cast<long double>(value)}; }
inline ExtendedReal Multiply(ExtendedReal left, float right) {
  return {left.value * static_cast<long double>(right)};
}
inline ExtendedReal Subtract(ExtendedReal left, float right) {
  return {left.value - static_cast<long double>(right)};
}

inline Float32Rounding RoundToFloat32(ExtendedReal value) {
  // FLT_MAX plus half its last place, 2^128 - 2^103: from here up the value rounds to
  // infinity (the tie too, as FLT_MAX's significand is odd). Tested before converting, so
  // that an enabled overflow trap never fires here and the caller decides what to report.
  constexpr long double OVERFLOW_THRESHOLD = 0x1.ffffffp127L;
  if (std::fabs(value.value) >= OVERFLOW_THRESHOLD) {
    constexpr float FLOAT_INFINITY = std::numeric_limits<float>::infinity();
    return {std::signbit(value.value) ? -FLOAT_INFINITY : FLOAT_INFINITY, true};
  }
  // Read through a volatile so that the conversion stays behind the test: a compiler that
  // assumes no traps may otherwise convert speculatively, before the branch, overflow and all.
  const volatile long double inRange = value.value;
  return {static_cast<float>(inRange), false};
}

#else

constexpr bool USES_SOFT_EXTENDED = true;

struct ExtendedReal {
  SoftExtended value;
};

inline ExtendedReal ToExtended(float value) { return {SoftFromFloat(value)}; }
inline ExtendedReal Multiply(ExtendedReal left, float right) {
  return {SoftMultiply(left.value, right)};
}
inline ExtendedReal Subtract(ExtendedReal left, float right) {
  return {SoftSubtract(left.value, right)};
}
inline Float32Rounding RoundToFloat32(ExtendedReal value) {
  return SoftRoundToFloat32(value.value);
}

#endif

}  // namespace averaging
