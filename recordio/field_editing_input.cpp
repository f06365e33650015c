// Input editors: the text collected from a numeric field to a value or an error number.
#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recordio/field_editing.h"

namespace recordio {

namespace {

constexpr int ERROR_INTEGER_OVERFLOW = 6100;
constexpr int ERROR_INTEGER_CHARACTER = 6101;
constexpr int ERROR_REAL_POINTS = 6102;
constexpr int ERROR_REAL_CHARACTER = 6103;
constexpr int ERROR_REAL_OVERFLOW = 6104;
constexpr int ERROR_SECOND_RADIX_MARK = 6302;
constexpr int ERROR_RADIX_BASE = 6303;

constexpr std::uint64_t MAX_MAGNITUDE = 0xFFFFFFFFU;
constexpr int DEFAULT_RADIX = 16;
constexpr int MIN_RADIX = 2;
constexpr int MAX_RADIX = 36;

// Digits beyond these do not change the value, only its magnitude.
constexpr std::size_t SIGNIFICANT_DIGITS = 18;

// A value below 10^ZERO_BELOW is less than half the smallest denormal 32-bit real.
constexpr std::int64_t ZERO_BELOW = -50;

// Exponents are accumulated only up to here; anything larger is out of range anyway, and the
// cap keeps the sums below from overflowing whatever the length of the text.
constexpr std::int64_t EXPONENT_CAP = 1'000'000'000;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a digit or letter (either case) in bases up to 36, or -1.
int DigitValue(char c) {
  if (IsDecimalDigit(c)) {
    return c - '0';
  }
  if (c >= 'A' && c <= 'Z') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 10;
  }
  return -1;
}

bool IsSign(char c) { return c == '+' || c == '-'; }

bool IsExponentMark(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

IntegerConversion IntegerError(int error) {
  IntegerConversion conversion;
  conversion.error = error;
  return conversion;
}

RealConversion RealError(int error) {
  RealConversion conversion;
  conversion.error = error;
  return conversion;
}

// The digits of a mantissa: only its significant digits are kept, the rest becomes a power of
// ten.
struct Mantissa {
  std::array<char, SIGNIFICANT_DIGITS> significant{};
  std::size_t significantCount = 0;
  std::int64_t powerOfTen = 0;
  bool pointSeen = false;
  int error = 0;
};

// Scans digits and one decimal point from `position`, which is left at the first character
// that is not part of the mantissa.
Mantissa ScanMantissa(std::string_view text, std::size_t& position) {
  Mantissa mantissa;
  bool digitsSeen = false;
  for (; position < text.size(); ++position) {
    const char c = text[position];
    if (c == '.') {
      if (mantissa.pointSeen) {
        if (!digitsSeen) {
          mantissa.error = ERROR_REAL_POINTS;
        }
        break;  // left over, reported by the caller
      }
      mantissa.pointSeen = true;
      continue;
    }
    if (!IsDecimalDigit(c)) {
      break;
    }
    digitsSeen = true;
    if (mantissa.significantCount == 0 && c == '0') {
      if (mantissa.pointSeen) {
        mantissa.powerOfTen = std::max(mantissa.powerOfTen - 1, -EXPONENT_CAP);
      }
      continue;
    }
    if (mantissa.significantCount < mantissa.significant.size()) {
      mantissa.significant[mantissa.significantCount++] = c;
      if (mantissa.pointSeen) {
        --mantissa.powerOfTen;
      }
    } else if (!mantissa.pointSeen) {
      mantissa.powerOfTen = std::min(mantissa.powerOfTen + 1, EXPONENT_CAP);
    }
  }
  return mantissa;
}

struct Exponent {
  bool seen = false;
  std::int64_t value = 0;
  int error = 0;
};

// Scans an exponent at `position`, if one starts there: a mark with an optional sign, or a
// sign alone, and then at least one digit.
Exponent ScanExponent(std::string_view text, std::size_t& position) {
  Exponent exponent;
  if (position >= text.size() || (!IsExponentMark(text[position]) && !IsSign(text[position]))) {
    return exponent;
  }
  exponent.seen = true;
  if (IsExponentMark(text[position])) {
    ++position;
  }
  bool negative = false;
  if (position < text.size() && IsSign(text[position])) {
    negative = text[position] == '-';
    ++position;
  }
  bool digitsSeen = false;
  for (; position < text.size() && IsDecimalDigit(text[position]); ++position) {
    exponent.value = std::min(exponent.value * 10 + (text[position] - '0'), EXPONENT_CAP);
    digitsSeen = true;
  }
  if (!digitsSeen) {
    exponent.error = ERROR_REAL_CHARACTER;
  }
  if (negative) {
    exponent.value = -exponent.value;
  }
  return exponent;
}

}  // namespace

IntegerConversion ConvertIntegerText(std::string_view text) {
  std::size_t position = 0;
  bool negative = false;
  if (position < text.size() && IsSign(text[position])) {
    negative = text[position] == '-';
    ++position;
  }
  std::uint64_t magnitude = 0;
  bool digitsSeen = false;
  bool radixMarkSeen = false;
  int base = 10;
  for (; position < text.size(); ++position) {
    const char c = text[position];
    if (c == '#') {
      if (radixMarkSeen) {
        return IntegerError(ERROR_SECOND_RADIX_MARK);
      }
      // The digits so far name the base; none at all means hexadecimal.
      if (digitsSeen && (magnitude < MIN_RADIX || magnitude > MAX_RADIX)) {
        return IntegerError(ERROR_RADIX_BASE);
      }
      base = digitsSeen ? static_cast<int>(magnitude) : DEFAULT_RADIX;
      radixMarkSeen = true;
      magnitude = 0;
      continue;
    }
    int digit = -1;
    if (radixMarkSeen) {
      digit = DigitValue(c);
      if (digit < 0 || digit >= base) {
        return IntegerError(ERROR_INTEGER_CHARACTER);
      }
    } else if (IsDecimalDigit(c)) {
      digit = c - '0';
    } else if (static_cast<unsigned char>(c) > '9') {
      // Letters and the like count as a number too large, unless the digits so far already
      // are.
      return IntegerError(magnitude < 65536 ? ERROR_INTEGER_OVERFLOW : ERROR_INTEGER_CHARACTER);
    } else {
      return IntegerError(ERROR_INTEGER_CHARACTER);
    }
    // At most 0xFFFFFFFF * 36 + 35 here: no wrap in 64 bits.
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (magnitude > MAX_MAGNITUDE) {
      return IntegerError(ERROR_INTEGER_OVERFLOW);
    }
    digitsSeen = true;
  }
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < INT16_MIN || value > INT16_MAX) {
    return IntegerError(ERROR_INTEGER_OVERFLOW);
  }
  IntegerConversion conversion;
  conversion.value = static_cast<std::int16_t>(value);
  return conversion;
}

RealConversion ConvertRealText(std::string_view text, int impliedDecimals, int scale) {
  std::size_t position = 0;
  bool negative = false;
  if (position < text.size() && IsSign(text[position])) {
    negative = text[position] == '-';
    ++position;
  }
  const Mantissa mantissa = ScanMantissa(text, position);
  if (mantissa.error != 0) {
    return RealError(mantissa.error);
  }
  const Exponent exponent = ScanExponent(text, position);
  if (exponent.error != 0) {
    return RealError(exponent.error);
  }
  if (position != text.size()) {
    return RealError(ERROR_REAL_CHARACTER);
  }

  RealConversion conversion;
  if (mantissa.significantCount == 0) {
    conversion.value = negative ? -0.0F : 0.0F;
    return conversion;
  }
  std::int64_t decimalExponent = mantissa.powerOfTen + exponent.value;
  if (!mantissa.pointSeen) {
    decimalExponent -= impliedDecimals;
  }
  if (!exponent.seen) {
    decimalExponent -= scale;
  }
  // The value lies in [10^(top - 1), 10^top): decide the extremes before any conversion.
  const std::int64_t top = decimalExponent + static_cast<std::int64_t>(mantissa.significantCount);
  if (top > FLT_MAX_10_EXP + 1) {
    return RealError(ERROR_REAL_OVERFLOW);
  }
  if (top < ZERO_BELOW) {
    conversion.value = negative ? -0.0F : 0.0F;
    return conversion;
  }

  // "ddd...e-NN" in the C locale's form, which from_chars reads to the nearest double.
  std::array<char, SIGNIFICANT_DIGITS + 8> decimal{};
  char* out = std::copy_n(mantissa.significant.data(), mantissa.significantCount, decimal.data());
  *out++ = 'e';
  out = std::to_chars(out, decimal.data() + decimal.size(), decimalExponent).ptr;
  double magnitude = 0.0;
  std::from_chars(decimal.data(), out, magnitude);
  if (magnitude > static_cast<double>(FLT_MAX)) {
    return RealError(ERROR_REAL_OVERFLOW);
  }
  const double value = negative ? -magnitude : magnitude;
  conversion.value = static_cast<float>(value);
  return conversion;
}

}  // namespace recordio
