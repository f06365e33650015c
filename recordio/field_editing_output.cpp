// Output editors: a value to the exact characters of its integer, fixed-point or exponent field.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "recordio/field_editing.h"

namespace recordio {

namespace {

// A 32-bit real carries about 7 decimal digits; positions beyond them show "0" rather than
// the noise of the binary expansion.
constexpr int MAX_SHOWN_DIGITS = 7;

// The one NaN pattern that invalid operations produce by default; every other NaN is shown
// as a plain "not a number".
constexpr std::uint32_t DEFAULT_INDEFINITE = 0xFFC00000U;

std::string FitField(const std::string& text, int width) {
  const auto fieldWidth = static_cast<std::size_t>(std::max(width, 0));
  if (text.size() > fieldWidth) {
    return std::string(fieldWidth, '*');
  }
  return std::string(fieldWidth - text.size(), ' ') + text;
}

// Values that are not finite numbers show a marker padded with points instead of digits. The
// marker carries no sign, and a field narrower than the marker shows its beginning only.
std::string EditNotFinite(float value, int width) {
  std::string text;
  if (std::isinf(value)) {
    text = "1#INF";
  } else if (std::bit_cast<std::uint32_t>(value) == DEFAULT_INDEFINITE) {
    text = "1#IND";
  } else {
    text = "1#NAN";
  }
  const auto fieldWidth = static_cast<std::size_t>(std::max(width, 0));
  text.resize(fieldWidth, '.');
  return text;
}

// Rounds the digit string to `places` digits, halves away from zero. Returns true when the
// rounding carried out of the first digit; the string is then "1" and `places` zeros, one
// digit longer, and the caller's exponent must grow by one.
bool RoundDigits(std::string& digits, int places) {
  const auto kept = static_cast<std::size_t>(std::max(places, 0));
  if (kept >= digits.size()) {
    return false;
  }
  const bool roundUp = digits[kept] >= '5';
  digits.resize(kept);
  if (!roundUp) {
    return false;
  }
  for (std::size_t i = kept; i > 0; --i) {
    if (digits[i - 1] != '9') {
      ++digits[i - 1];
      return false;
    }
    digits[i - 1] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// Rounds to the field's digits, but never to more than a 32-bit real can carry.
bool RoundForField(std::string& digits, int places) {
  return RoundDigits(digits, std::min(places, MAX_SHOWN_DIGITS));
}

// The digit at a shown position; positions past the rounded digits show "0".
char DigitAt(const std::string& digits, int position) {
  const auto index = static_cast<std::size_t>(position);
  return index < digits.size() ? digits[index] : '0';
}

}  // namespace

DecimalForm ToDecimalForm(float value) {
  DecimalForm form;
  if (value == 0.0F) {
    form.digits = "0";
    return form;
  }
  if (!std::isfinite(value)) {
    // No digits: the editors show such values by their marker text.
    form.negative = std::signbit(value);
    return form;
  }
  form.negative = std::signbit(value);
  // "d.ddddddddddddddde-XX": 16 significant digits, correctly rounded.
  std::array<char, 32> text{};
  const double magnitude = std::fabs(static_cast<double>(value));
  const auto result = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                    std::chars_format::scientific, 15);
  const char* const end = result.ptr;
  form.digits.reserve(16);
  const char* cursor = text.data();
  for (; cursor != end && *cursor != 'e'; ++cursor) {
    if (*cursor != '.') {
      form.digits.push_back(*cursor);
    }
  }
  int exponent = 0;
  if (cursor != end) {
    ++cursor;  // the "e"
    if (cursor != end && *cursor == '+') {
      ++cursor;  // from_chars does not accept a plus sign
    }
    std::from_chars(cursor, end, exponent);
  }
  // d.ddd x 10^x is 0.dddd x 10^(x + 1).
  form.exponent = exponent + 1;
  return form;
}

std::string EditIntegerField(std::int32_t value, int width) {
  std::array<char, 16> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return FitField(std::string(text.data(), result.ptr), width);
}

std::string EditFixedField(float value, int width, int digits, int scale) {
  if (!std::isfinite(value)) {
    return EditNotFinite(value, width);
  }
  const int fraction = std::max(digits, 0);
  DecimalForm form = ToDecimalForm(value);
  // The scale factor multiplies the shown value by 10^scale.
  int integerPlaces = form.exponent + scale;
  int places = 0;
  if (integerPlaces < -fraction) {
    // Nothing reaches the field, so there is nothing for a sign to belong to.
    integerPlaces = -fraction;
    form.digits.clear();
    form.negative = false;
  } else {
    places = integerPlaces + fraction;
    if (RoundForField(form.digits, places)) {
      ++integerPlaces;
      ++places;
    }
  }

  std::string text;
  if (form.negative) {
    text.push_back('-');
  }
  if (integerPlaces == 0 && places == 0) {
    text.push_back('0');
  }
  int position = 0;
  for (; position < integerPlaces; ++position) {
    text.push_back(DigitAt(form.digits, position));
  }
  text.push_back('.');
  if (integerPlaces < 0) {
    text.append(static_cast<std::size_t>(-integerPlaces), '0');
  }
  for (; position < places; ++position) {
    text.push_back(DigitAt(form.digits, position));
  }
  return FitField(text, width);
}

std::string EditExponentField(float value, int width, int digits) {
  if (!std::isfinite(value)) {
    return EditNotFinite(value, width);
  }
  const int fraction = std::max(digits, 0);
  DecimalForm form = ToDecimalForm(value);
  const bool zero = form.digits == "0";
  if (RoundForField(form.digits, fraction + 1)) {
    ++form.exponent;
  }

  std::string text;
  if (form.negative) {
    text.push_back('-');
  }
  text.push_back(DigitAt(form.digits, 0));
  text.push_back('.');
  for (int position = 1; position <= fraction; ++position) {
    text.push_back(DigitAt(form.digits, position));
  }
  // One digit before the point: the exponent is one less than that of 0.ddd.
  const int exponent = zero ? 0 : form.exponent - 1;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude <= 99) {
    text.push_back('E');
  }
  text.push_back(exponent < 0 ? '-' : '+');
  if (magnitude > 99) {
    text.push_back(static_cast<char>('0' + magnitude / 100 % 10));
  }
  text.push_back(static_cast<char>('0' + magnitude / 10 % 10));
  text.push_back(static_cast<char>('0' + magnitude % 10));
  return FitField(text, width);
}

}  // namespace recordio
