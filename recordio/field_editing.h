// The editors of single fields: a value to the characters of its output field, and the
// characters collected from an input field to a value or an error number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace recordio {

// A 32-bit real in decimal: the magnitude is 0.D1 D2 ... D16 x 10^exponent with D1 != 0,
// the 16 digits rounded to nearest. Zero of either sign is the digits "0", exponent 0,
// positive. A value that is not finite has no digits.
struct DecimalForm {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};
DecimalForm ToDecimalForm(float value);

// Output fields: exactly `width` characters, right-aligned, or `width` asterisks when the
// edited text does not fit.
std::string EditIntegerField(std::int32_t value, int width);
std::string EditFixedField(float value, int width, int digits, int scale);
// Exponent field under scale factor 1 (one digit before the point).
std::string EditExponentField(float value, int width, int digits);
// The same field, the same characters, written to field[0] to field[width - 1] without
// building a string; much faster for the fields of up to 7 digits that 32-bit reals show.
// Returns false where the value lay too near a rounding boundary and took the general way.
bool EditExponentFieldInto(char* field, float value, int width, int digits);

// Input conversions of a collected field text (blanks, TABs and leading zeros already
// dropped). error is 0 on success, otherwise the run-time error number.
struct IntegerConversion {
  std::int16_t value = 0;
  int error = 0;
};
IntegerConversion ConvertIntegerText(std::string_view text);

struct RealConversion {
  float value = 0.0F;
  int error = 0;
};
// impliedDecimals applies only when the text has no decimal point; a scale factor k
// divides a value read without exponent by 10^k.
RealConversion ConvertRealText(std::string_view text, int impliedDecimals, int scale);

}  // namespace recordio
