// Exact arithmetic for checking edited fields: unbounded unsigned integers, and values of
// the form integer x 2^twos x 10^tens, so that a field's text and a 32-bit real can be
// compared without any rounding of their own.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace fuzzing {

class BigUnsigned {
 public:
  BigUnsigned() = default;
  explicit BigUnsigned(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }

  // The decimal digits of a string that holds only digits.
  static BigUnsigned FromDigits(std::string_view digits) {
    BigUnsigned value;
    for (char digit : digits) {
      value.MultiplyBy(10);
      value += BigUnsigned(static_cast<std::uint64_t>(digit - '0'));
    }
    return value;
  }

  bool IsZero() const { return limbs_.empty(); }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }
  void MultiplyByPowerOfTwo(int exponent) {
    for (; exponent >= 31; exponent -= 31) MultiplyBy(1U << 31);
    if (exponent > 0) MultiplyBy(1U << exponent);
  }
  void MultiplyByPowerOfTen(int exponent) {
    for (; exponent >= 9; exponent -= 9) MultiplyBy(1000000000U);
    for (; exponent > 0; --exponent) MultiplyBy(10);
  }

  BigUnsigned& operator+=(const BigUnsigned& other) {
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t index = 0; index < limbs_.size(); ++index) {
      const std::uint64_t sum = static_cast<std::uint64_t>(limbs_[index]) + carry +
                                (index < other.limbs_.size() ? other.limbs_[index] : 0);
      limbs_[index] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    return *this;
  }
  // Requires *this >= other.
  BigUnsigned& operator-=(const BigUnsigned& other) {
    std::int64_t borrow = 0;
    for (std::size_t index = 0; index < limbs_.size(); ++index) {
      std::int64_t difference = static_cast<std::int64_t>(limbs_[index]) - borrow -
                                (index < other.limbs_.size() ? other.limbs_[index] : 0);
      borrow = difference < 0 ? 1 : 0;
      if (difference < 0) difference += std::int64_t{1} << 32;
      limbs_[index] = static_cast<std::uint32_t>(difference);
    }
    Trim();
    return *this;
  }

  friend int Compare(const BigUnsigned& left, const BigUnsigned& right) {
    if (left.limbs_.size() != right.limbs_.size()) {
      return left.limbs_.size() < right.limbs_.size() ? -1 : 1;
    }
    for (std::size_t index = left.limbs_.size(); index > 0; --index) {
      if (left.limbs_[index - 1] != right.limbs_[index - 1]) {
        return left.limbs_[index - 1] < right.limbs_[index - 1] ? -1 : 1;
      }
    }
    return 0;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;  // least significant first, no zero limb at the top
};

// mantissa x 2^twos x 10^tens, never negative.
struct ExactValue {
  BigUnsigned mantissa;
  int twos = 0;
  int tens = 0;
};

// The magnitude of a finite 32-bit real, exactly.
inline ExactValue MagnitudeOf(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (biased == 0) return {BigUnsigned(fraction), -149, 0};
  return {BigUnsigned(fraction | 0x800000U), static_cast<int>(biased) - 150, 0};
}

// The values as integers of one common unit, the largest unit that divides them all.
inline std::vector<BigUnsigned> OnCommonScale(std::initializer_list<const ExactValue*> values) {
  int twos = 0;
  int tens = 0;
  bool first = true;
  for (const ExactValue* value : values) {
    twos = first ? value->twos : std::min(twos, value->twos);
    tens = first ? value->tens : std::min(tens, value->tens);
    first = false;
  }
  std::vector<BigUnsigned> scaled;
  for (const ExactValue* value : values) {
    BigUnsigned integer = value->mantissa;
    integer.MultiplyByPowerOfTwo(value->twos - twos);
    integer.MultiplyByPowerOfTen(value->tens - tens);
    scaled.push_back(integer);
  }
  return scaled;
}

// |left - right| <= bound.
inline bool WithinBound(const ExactValue& left, const ExactValue& right, const ExactValue& bound) {
  std::vector<BigUnsigned> scaled = OnCommonScale({&left, &right, &bound});
  BigUnsigned difference = scaled[0];
  if (Compare(scaled[0], scaled[1]) >= 0) {
    difference -= scaled[1];
  } else {
    difference = scaled[1];
    difference -= scaled[0];
  }
  return Compare(difference, scaled[2]) <= 0;
}

// left + addend < limit.
inline bool SumBelow(const ExactValue& left, const ExactValue& addend, const ExactValue& limit) {
  std::vector<BigUnsigned> scaled = OnCommonScale({&left, &addend, &limit});
  scaled[0] += scaled[1];
  return Compare(scaled[0], scaled[2]) < 0;
}

}  // namespace fuzzing
