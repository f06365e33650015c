// The software form of the 64-bit-significand arithmetic: integer operations only.
#include "averaging/extended_real.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <utility>

namespace averaging {

namespace {

constexpr std::uint64_t TOP_BIT = std::uint64_t{1} << 63;
constexpr std::uint64_t LOW_HALF_MASK = 0xFFFFFFFFU;

int CountLeadingZeros(Unsigned128 value) {
  return value.high != 0 ? std::countl_zero(value.high) : 64 + std::countl_zero(value.low);
}

// distance is 0 to 127.
Unsigned128 ShiftLeft(Unsigned128 value, int distance) {
  if (distance == 0) {
    return value;
  }
  if (distance < 64) {
    return {(value.high << distance) | (value.low >> (64 - distance)), value.low << distance};
  }
  return {value.low << (distance - 64), 0};
}

// Bits shifted out are ORed into bit 0, which keeps the side of every rounding boundary
// as long as at least two bits lie below the rounding position.
Unsigned128 ShiftRightSticky(Unsigned128 value, std::int64_t distance) {
  if (distance == 0) {
    return value;
  }
  if (distance < 64) {
    const int shift = static_cast<int>(distance);
    const bool lost = (value.low << (64 - shift)) != 0;
    return {value.high >> shift,
            (value.low >> shift) | (value.high << (64 - shift)) | static_cast<std::uint64_t>(lost)};
  }
  if (distance < 128) {
    const int shift = static_cast<int>(distance - 64);
    const bool lost = value.low != 0 || (shift != 0 && (value.high << (64 - shift)) != 0);
    return {0, (value.high >> shift) | static_cast<std::uint64_t>(lost)};
  }
  return {0, static_cast<std::uint64_t>((value.high | value.low) != 0)};
}

Unsigned128 Add(Unsigned128 left, Unsigned128 right) {
  const std::uint64_t low = left.low + right.low;
  const std::uint64_t carry = low < left.low ? 1 : 0;
  return {left.high + right.high + carry, low};
}

// left >= right.
Unsigned128 Subtract(Unsigned128 left, Unsigned128 right) {
  const std::uint64_t borrow = left.low < right.low ? 1 : 0;
  return {left.high - right.high - borrow, left.low - right.low};
}

// wide has bit 127 set and stands for wide x 2^(exponent - 127). Keeps the top 64 bits,
// to nearest with ties to even.
SoftExtended RoundToSignificand(bool negative, Unsigned128 wide, std::int32_t exponent) {
  std::uint64_t significand = wide.high;
  if (wide.low > TOP_BIT || (wide.low == TOP_BIT && (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) {  // carried out of all-ones: the next power of two
      significand = TOP_BIT;
      ++exponent;
    }
  }
  return {negative, exponent, significand};
}

// Exact sum of two values of the software form, rounded once.
SoftExtended AddSoft(SoftExtended left, SoftExtended right) {
  if (right.significand == 0) {
    if (left.significand == 0) {
      return {left.negative && right.negative, 0, 0};  // -0 only from -0 + -0
    }
    return left;
  }
  if (left.significand == 0) {
    return right;
  }
  if (left.exponent < right.exponent ||
      (left.exponent == right.exponent && left.significand < right.significand)) {
    std::swap(left, right);
  }
  // Both significands go to bits 126..63, leaving bit 127 for a carry and 63 bits below.
  // Bits are only lost when the smaller operand sits 64 or more places lower; the result
  // then keeps its leading bit at 125 or above, so bit 0 is far below the rounding position.
  const Unsigned128 larger{left.significand >> 1, left.significand << 63};
  const Unsigned128 smaller =
      ShiftRightSticky({right.significand >> 1, right.significand << 63},
                       static_cast<std::int64_t>(left.exponent) - right.exponent);
  const Unsigned128 sum =
      left.negative == right.negative ? Add(larger, smaller) : Subtract(larger, smaller);
  if (sum.high == 0 && sum.low == 0) {
    return {false, 0, 0};  // exact cancellation gives +0 when rounding to nearest
  }
  const int leadingZeros = CountLeadingZeros(sum);
  return RoundToSignificand(left.negative, ShiftLeft(sum, leadingZeros),
                            left.exponent + 1 - leadingZeros);
}

}  // namespace

Unsigned128 MultiplyWideByHalves(std::uint64_t left, std::uint64_t right) {
  const std::uint64_t leftLow = left & LOW_HALF_MASK;
  const std::uint64_t leftHigh = left >> 32;
  const std::uint64_t rightLow = right & LOW_HALF_MASK;
  const std::uint64_t rightHigh = right >> 32;
  const std::uint64_t lowLow = leftLow * rightLow;
  const std::uint64_t lowHigh = leftLow * rightHigh;
  const std::uint64_t highLow = leftHigh * rightLow;
  const std::uint64_t highHigh = leftHigh * rightHigh;
  // Three terms below 2^32 each: no overflow.
  const std::uint64_t middle =
      (lowLow >> 32) + (lowHigh & LOW_HALF_MASK) + (highLow & LOW_HALF_MASK);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & LOW_HALF_MASK)};
}

Unsigned128 MultiplyWide(std::uint64_t left, std::uint64_t right) {
#if defined(__SIZEOF_INT128__) && !defined(TRAVERSE_NO_INT128)
  __extension__ typedef unsigned __int128 Product;
  const Product product = static_cast<Product>(left) * right;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  return MultiplyWideByHalves(left, right);
#endif
}

SoftExtended SoftFromFloat(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biasedExponent = (bits >> 23) & 0xFFU;
  const std::uint64_t fraction = bits & 0x7FFFFFU;
  assert(biasedExponent != 0xFFU && "operands are finite");
  if (biasedExponent == 0) {
    if (fraction == 0) {
      return {negative, 0, 0};
    }
    const int shift = std::countl_zero(fraction);
    return {negative, 63 - shift - 149, fraction << shift};  // subnormal: fraction x 2^-149
  }
  return {negative, static_cast<std::int32_t>(biasedExponent) - 127, (fraction | 0x800000U) << 40};
}

SoftExtended SoftMultiply(SoftExtended left, float right) {
  const SoftExtended factor = SoftFromFloat(right);
  const bool negative = left.negative != factor.negative;
  if (left.significand == 0 || factor.significand == 0) {
    return {negative, 0, 0};
  }
  // Two significands in [2^63, 2^64) give a product in [2^126, 2^128).
  const Unsigned128 product = MultiplyWide(left.significand, factor.significand);
  const std::int32_t exponent = left.exponent + factor.exponent + 1;
  if ((product.high & TOP_BIT) != 0) {
    return RoundToSignificand(negative, product, exponent);
  }
  return RoundToSignificand(negative, ShiftLeft(product, 1), exponent - 1);
}

SoftExtended SoftSubtract(SoftExtended left, float right) {
  SoftExtended subtrahend = SoftFromFloat(right);
  subtrahend.negative = !subtrahend.negative;
  return AddSoft(left, subtrahend);
}

Float32Rounding SoftRoundToFloat32(SoftExtended value) {
  const std::uint32_t sign = value.negative ? 0x80000000U : 0;
  const Float32Rounding overflow{std::bit_cast<float>(sign | 0x7F800000U), true};
  if (value.significand == 0) {
    return {std::bit_cast<float>(sign), false};
  }
  if (value.exponent > 127) {
    return overflow;
  }
  // Normal results keep 24 bits; below 2^-126 one bit fewer per place, down to none at
  // 2^-150, where the leading bit itself is the rounding bit.
  const std::int64_t shift =
      value.exponent >= -126 ? 40 : 40 + (-126 - static_cast<std::int64_t>(value.exponent));
  if (shift > 64) {
    return {std::bit_cast<float>(sign), false};  // below half the smallest subnormal
  }
  std::uint64_t kept = 0;
  std::uint64_t rest = value.significand;
  if (shift < 64) {
    kept = value.significand >> shift;
    rest = value.significand << (64 - shift);
  }
  if (rest > TOP_BIT || (rest == TOP_BIT && (kept & 1) != 0)) {
    ++kept;
  }
  // kept carries the hidden bit, so adding it to the exponent field minus one also absorbs
  // a carry from rounding: into the next binade, or from the subnormals into FLT_MIN.
  const std::uint32_t exponentField =
      value.exponent >= -126 ? static_cast<std::uint32_t>(value.exponent + 126) << 23 : 0;
  const std::uint32_t magnitude = exponentField + static_cast<std::uint32_t>(kept);
  if (magnitude >= 0x7F800000U) {
    return overflow;
  }
  return {std::bit_cast<float>(sign | magnitude), false};
}

}  // namespace averaging
