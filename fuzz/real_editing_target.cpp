// Fuzz target: the editing of 32-bit reals into exponent and fixed-point fields, on arbitrary
// bit patterns, checked by reading the field back with exact arithmetic.
//
// Input layout (every field reads as zero past the end of the input):
//   bytes 0-23  six 32-bit patterns, little-endian: the six values of one averages row
//   byte 24     width of a fixed-point field, mod 32
//   byte 25     digits after its point, mod 12
//   byte 26     its scale factor: the byte as a signed number, mod 6 (-5 to 5)
//
// Properties, for every value:
//   - the row's exponent field (width 12, 4 digits after the point) is exactly 12 characters:
//     blanks, a minus sign for a negative value only, one digit (not 0 unless the value is
//     zero), the point, 4 digits and a signed two-digit exponent; read back, it lies within
//     half a unit in its last digit of the value, plus the half unit in the sixteenth
//     significant digit that the decimal conversion may round away first;
//   - a fixed-point field, the program's frequency field (5, 3) and the one of the input,
//     is exactly as wide as its width, never wider: asterisks, or blanks, a sign, digits, the
//     point and its digits; when no more than 7 significant digits are asked for it reads back
//     to the value within half a unit in its last digit (plus the same allowance), and when
//     a value other than zero plainly fits it is not asterisks;
//   - a value that is not a finite number shows its marker, padded with points to the width.
// The six values are also written as one row through the formatted writer, which must give
// a blank, the six exponent fields and CR LF.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "averaging/program_formats.h"
#include "fuzz/exact_value.h"
#include "fuzz/fuzz_support.h"
#include "recordio/field_editing.h"
#include "recordio/recordio.h"
#include "tests/support/fake_platform.h"

namespace {

using fuzzing::ExactValue;
using fuzzing::Require;

constexpr int ROW_WIDTH = 12;
constexpr int ROW_DIGITS = 4;
constexpr int MAX_SHOWN_DIGITS = 7;
// The sixteenth significant digit lies 11 places below the fifth and at least 9 below the
// last digit of a fixed-point field that shows at most 7.
constexpr int ROW_ALLOWANCE_PLACES = 11;
constexpr int FIXED_ALLOWANCE_PLACES = 9;

bool AllDigits(std::string_view text) {
  for (char character : text) {
    if (std::isdigit(static_cast<unsigned char>(character)) == 0) return false;
  }
  return true;
}

std::uint64_t PowerOfTen(int exponent) {
  std::uint64_t value = 1;
  for (int index = 0; index < exponent; ++index) value *= 10;
  return value;
}

// Half a unit of 10^unitTens, enlarged by one part in 10^allowancePlaces.
ExactValue HalfUnitWithAllowance(int unitTens, int allowancePlaces) {
  return {fuzzing::BigUnsigned(PowerOfTen(allowancePlaces) + 1), -1, unitTens - allowancePlaces};
}

bool IsNegative(float value) { return value < 0.0F; }

void CheckNotFinite(float value, std::string_view field, int width) {
  std::string expected = std::isinf(value) ? "1#INF" : "1#NAN";
  expected.resize(static_cast<std::size_t>(width), '.');
  std::string indefinite = "1#IND";
  indefinite.resize(static_cast<std::size_t>(width), '.');
  Require(field == expected || (std::isnan(value) && field == indefinite),
          "a value that is not a number shows its marker padded with points", field);
}

void CheckExponentField(float value, std::string_view field) {
  Require(field.size() == ROW_WIDTH, "the exponent field is exactly 12 wide", field);
  if (!std::isfinite(value)) {
    CheckNotFinite(value, field, ROW_WIDTH);
    return;
  }
  const std::size_t start = field.find_first_not_of(' ');
  Require(start != std::string_view::npos, "the exponent field is not blank", field);
  std::string_view text = field.substr(start);
  const bool minus = text.front() == '-';
  if (minus) text.remove_prefix(1);
  Require(text.size() == 10 && AllDigits(text.substr(0, 1)) && text[1] == '.' &&
              AllDigits(text.substr(2, 4)) && text[6] == 'E' &&
              (text[7] == '+' || text[7] == '-') && AllDigits(text.substr(8, 2)),
          "the exponent field is d.ddddE+dd", field);
  Require(minus == IsNegative(value), "a minus sign shows exactly for a negative value", field);
  std::string digits(text.substr(0, 1));
  digits += text.substr(2, 4);
  const int exponent = (text[7] == '-' ? -1 : 1) * std::stoi(std::string(text.substr(8, 2)));
  if (value == 0.0F) {
    Require(digits == "00000" && exponent == 0, "zero shows as 0.0000E+00", field);
    return;
  }
  Require(digits[0] != '0', "one non-zero digit stands before the point", field);
  const ExactValue shown{fuzzing::BigUnsigned::FromDigits(digits), 0, exponent - ROW_DIGITS};
  Require(fuzzing::WithinBound(shown, fuzzing::MagnitudeOf(value),
                               HalfUnitWithAllowance(exponent - ROW_DIGITS, ROW_ALLOWANCE_PLACES)),
          "the exponent field reads back within half a unit in its last digit", field);
}

void CheckFixedField(float value, int width, int digits, int scale, std::string_view field) {
  Require(field.size() == static_cast<std::size_t>(width),
          "a fixed-point field is exactly as wide as its width", field);
  if (!std::isfinite(value)) {
    CheckNotFinite(value, field, width);
    return;
  }
  ExactValue scaled = fuzzing::MagnitudeOf(value);
  scaled.tens = scale;
  const ExactValue halfUnit = HalfUnitWithAllowance(-digits, FIXED_ALLOWANCE_PLACES);
  const ExactValue zero{};
  // A field of width 0 holds no character, so it counts as all asterisks.
  const bool asterisks = field.find_first_not_of('*') == std::string_view::npos;
  const int roomForDigits = width - digits - 2;  // a sign and the point besides the fraction
  // Zero is left out: its one digit stands at the place of the scale factor, so a large
  // factor gives it as many zeros before the point.
  if (roomForDigits >= 1 && value != 0.0F) {
    const ExactValue limit{fuzzing::BigUnsigned(1), 0,
                           std::min(roomForDigits, MAX_SHOWN_DIGITS - digits)};
    Require(!asterisks || !fuzzing::SumBelow(scaled, halfUnit, limit),
            "a value that plainly fits its fixed-point field is not asterisks", field);
  }
  if (asterisks) return;

  std::string_view text = field.substr(std::min(field.find_first_not_of(' '), field.size()));
  const bool minus = !text.empty() && text.front() == '-';
  if (minus) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  Require(point != std::string_view::npos, "a fixed-point field shows its point", field);
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = text.substr(point + 1);
  Require(AllDigits(whole) && AllDigits(fraction) &&
              fraction.size() == static_cast<std::size_t>(digits),
          "a fixed-point field is digits, the point and its digits", field);
  const fuzzing::BigUnsigned number =
      fuzzing::BigUnsigned::FromDigits(std::string(whole) + std::string(fraction));
  // Zero has the single digit 0, which a positive scale factor repeats before the point.
  Require(whole.empty() || whole.front() != '0' || number.IsZero(),
          "no leading zero stands before the digits of a value", field);
  Require(!minus || IsNegative(value), "a minus sign shows only for a negative value", field);
  Require(minus || !IsNegative(value) || number.IsZero(),
          "a negative value that shows a digit other than 0 shows its minus sign", field);
  const ExactValue withinShownDigits{fuzzing::BigUnsigned(1), 0, MAX_SHOWN_DIGITS - digits};
  if (fuzzing::SumBelow(scaled, zero, withinShownDigits)) {
    const ExactValue shown{number, 0, -digits};
    Require(fuzzing::WithinBound(shown, scaled, halfUnit),
            "a fixed-point field reads back within half a unit in its last digit", field);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ByteReader input(data, size);
  float row[6];
  for (float& value : row) value = std::bit_cast<float>(input.LittleEndian(4));
  const int width = input.Byte() % 32;
  const int digits = input.Byte() % 12;
  const int scale = static_cast<std::int8_t>(input.Byte()) % 6;

  std::string expectedRow = " ";
  for (float value : row) {
    const std::string field = recordio::EditExponentField(value, ROW_WIDTH, ROW_DIGITS);
    CheckExponentField(value, field);
    expectedRow += field;
    CheckFixedField(value, 5, 3, 0, recordio::EditFixedField(value, 5, 3, 0));
    CheckFixedField(value, width, digits, scale,
                    recordio::EditFixedField(value, width, digits, scale));
    // The direct editor of the rows gives the general editor's characters at any width.
    std::string direct(static_cast<std::size_t>(width), '?');
    recordio::EditExponentFieldInto(direct.data(), value, width, digits);
    Require(direct == recordio::EditExponentField(value, width, digits),
            "the direct exponent-field editor gives the general editor's characters", direct);
  }
  expectedRow += "\r\n";

  fake::InstallFakePlatform();
  const int status = fake::RunUntilExit([&] {
    recordio::SetUpConsoleUnit();
    recordio::OpenUnit(13, "ROW.TAV",
                       {recordio::Access::SEQUENTIAL, recordio::Form::FORMATTED, std::nullopt,
                        recordio::Status::NEW});
    const recordio::OutputValue values[] = {recordio::RealValues(row, 6)};
    recordio::WriteFormatted(13, averaging::ROW_FORMAT, values);
    recordio::CloseUnit(13);
    recordio::StopRun();
  });
  Require(status == 0, "writing a row completes", fake::System().standardError);
  Require(fake::System().files["ROW.TAV"].bytes == expectedRow,
          "the row is a blank, the six exponent fields and CR LF",
          fake::System().files["ROW.TAV"].bytes);
  recordio::ResetRecordIo();
  return 0;
}
