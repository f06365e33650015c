// The exponent field edited straight into the caller's characters: the decimal digits of a
// value scaled by a power of ten in double precision, and the general editor for every value
// that lies too near a rounding boundary for that to be sure.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "recordio/field_editing.h"

namespace recordio {

namespace {

// Up to 7 digits, all that a 32-bit real ever shows.
constexpr int MAX_FAST_DIGITS = 6;

// 10^k for k = -40 to 52, each the nearest double: a 32-bit real of any magnitude, scaled to
// at most 7 digits before the point.
constexpr int LOWEST_POWER = -40;
constexpr double POWERS_OF_TEN[] = {
    1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29,
    1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,
    1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,
    1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,
    1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,
    1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,  1e52,
};
constexpr int POWER_COUNT = static_cast<int>(sizeof POWERS_OF_TEN / sizeof POWERS_OF_TEN[0]);

constexpr std::uint32_t PLACE_VALUES[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Subtle: the scaled value is within 2^-52 of the exact product, and the general editor's
// 16-digit form moves it by at most 10^-9 at 7 digits; a value closer than this to a half
// could round either way, so it is left to the general editor.
constexpr double HALF_MARGIN = 1e-6;

// The digits of |value| rounded to `places` significant digits, as an integer of exactly
// `places` digits, and the decimal exponent of the first digit; false when undecided.
bool RoundedDigits(double magnitude, int places, std::uint32_t& digits, int& exponent) {
  const int binaryExponent =
      static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7FF) - 1023;
  // floor(binaryExponent x log10(2)): the first digit's exponent, or one below it.
  exponent = (binaryExponent * 78913) >> 18;
  const double top = static_cast<double>(PLACE_VALUES[places]);
  double scaled = 0.0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int power = places - 1 - exponent - LOWEST_POWER;
    if (power < 0 || power >= POWER_COUNT) return false;
    scaled = magnitude * POWERS_OF_TEN[power];
    if (scaled < top) break;
    ++exponent;
  }
  if (scaled >= top) return false;
  const auto whole = static_cast<std::uint32_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  if (fraction > 0.5 - HALF_MARGIN && fraction < 0.5 + HALF_MARGIN) return false;
  digits = whole + (fraction > 0.5 ? 1U : 0U);
  if (digits == PLACE_VALUES[places]) {
    // Rounded up into the next power of ten: "1" and zeros, one place higher.
    digits = PLACE_VALUES[places - 1];
    ++exponent;
  }
  return digits >= PLACE_VALUES[places - 1];
}

void Fill(char* field, int width, const std::string& text) {
  std::memcpy(field, text.data(), static_cast<std::size_t>(width));
}

}  // namespace

bool EditExponentFieldInto(char* field, float value, int width, int digits) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool finite = (bits & 0x7F800000U) != 0x7F800000U;
  if (!finite || width < 0 || digits < 0 || digits > MAX_FAST_DIGITS) {
    Fill(field, width, EditExponentField(value, width, digits));
    return false;
  }
  const bool zero = (bits & 0x7FFFFFFFU) == 0;
  const bool negative = !zero && (bits >> 31) != 0;
  const int places = digits + 1;
  std::uint32_t shown = 0;
  int exponent = 0;
  if (!zero) {
    const double magnitude = static_cast<double>(std::bit_cast<float>(bits & 0x7FFFFFFFU));
    if (!RoundedDigits(magnitude, places, shown, exponent)) {
      Fill(field, width, EditExponentField(value, width, digits));
      return false;
    }
  }
  // "-d.dddE+xx": a 32-bit real's exponent always has two digits.
  const int length = (negative ? 1 : 0) + 2 + digits + 4;
  if (length > width) {
    std::memset(field, '*', static_cast<std::size_t>(width));
    return true;
  }
  char* out = field + (width - length);
  std::memset(field, ' ', static_cast<std::size_t>(width - length));
  if (negative) *out++ = '-';
  char* const first = out;
  out += 2 + digits;
  for (char* place = out - 1; place > first + 1; --place) {
    *place = static_cast<char>('0' + shown % 10);
    shown /= 10;
  }
  first[0] = static_cast<char>('0' + shown);
  first[1] = '.';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  out[0] = 'E';
  out[1] = exponent < 0 ? '-' : '+';
  out[2] = static_cast<char>('0' + magnitude / 10);
  out[3] = static_cast<char>('0' + magnitude % 10);
  return true;
}

}  // namespace recordio
