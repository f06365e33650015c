// Tests of the output editors: decimal digits of a 32-bit real and the exact field texts.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>

#include "recordio/field_editing.h"

namespace recordio {
namespace {

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr std::uint32_t SMALLEST_DENORMAL = 0x00000001U;
constexpr std::uint32_t LARGEST_FINITE = 0x7F7FFFFFU;
constexpr std::uint32_t SMALLEST_NORMAL = 0x00800000U;
constexpr std::uint32_t NEGATIVE_ZERO = 0x80000000U;

struct DecimalCase {
  const char* name;
  float value;
  bool negative;
  const char* digits;
  int exponent;
};

void PrintTo(const DecimalCase& c, std::ostream* os) { *os << c.name; }

class ToDecimalFormTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(ToDecimalFormTest, GivesSixteenRoundedDigits) {
  const DecimalCase& c = GetParam();
  const DecimalForm form = ToDecimalForm(c.value);
  EXPECT_EQ(form.negative, c.negative);
  EXPECT_EQ(form.digits, c.digits);
  EXPECT_EQ(form.exponent, c.exponent);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ToDecimalFormTest,
    testing::Values(
        DecimalCase{"one", 1.0F, false, "1000000000000000", 1},
        DecimalCase{"negative", -1234.5F, true, "1234500000000000", 4},
        // Exact expansions longer than 16 digits: 0.100000001490116119..., 12.3456001281738281...
        DecimalCase{"tenth", 0.1F, false, "1000000014901161", 0},
        DecimalCase{"sixteenth_digit_rounds_up", 12.3456F, false, "1234560012817383", 2},
        DecimalCase{"largest", FromBits(LARGEST_FINITE), false, "3402823466385289", 39},
        DecimalCase{"smallest_normal", FromBits(SMALLEST_NORMAL), false, "1175494350822288", -37},
        DecimalCase{"smallest_denormal", FromBits(SMALLEST_DENORMAL), false, "1401298464324817",
                    -44},
        DecimalCase{"negative_denormal", FromBits(0x80000001U), true, "1401298464324817", -44},
        DecimalCase{"zero", 0.0F, false, "0", 0},
        DecimalCase{"negative_zero_is_positive", FromBits(NEGATIVE_ZERO), false, "0", 0}),
    [](const testing::TestParamInfo<DecimalCase>& each) { return std::string(each.param.name); });

struct FieldCase {
  float value;
  int width;
  int digits;
  const char* expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << "value " << c.value << " (bits 0x" << std::hex << std::bit_cast<std::uint32_t>(c.value)
      << std::dec << ") in width " << c.width << " with " << c.digits << " digits";
}

class FrequencyFieldTest : public testing::TestWithParam<FieldCase> {};

// The fixed-point field of the count line: width 5, 3 digits after the point, no scale.
TEST_P(FrequencyFieldTest, EditsExactText) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(EditFixedField(c.value, c.width, c.digits, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frequency, FrequencyFieldTest,
    testing::Values(FieldCase{2.5F, 5, 3, "2.500"}, FieldCase{0.5F, 5, 3, " .500"},
                    FieldCase{-0.5F, 5, 3, "-.500"}, FieldCase{0.0F, 5, 3, " .000"},
                    FieldCase{FromBits(NEGATIVE_ZERO), 5, 3, " .000"},
                    // Rounded away at the last place: the sign stays.
                    FieldCase{0.0004F, 5, 3, " .000"}, FieldCase{-0.0004F, 5, 3, "-.000"},
                    // Below the last place altogether: no sign.
                    FieldCase{-0.00004F, 5, 3, " .000"},
                    FieldCase{FromBits(0x80000001U), 5, 3, " .000"},
                    FieldCase{0.0005F, 5, 3, " .001"}, FieldCase{9.9994F, 5, 3, "9.999"},
                    FieldCase{9.9996F, 5, 3, "*****"}, FieldCase{10.0F, 5, 3, "*****"},
                    FieldCase{12.3456F, 5, 3, "*****"}, FieldCase{-1.5F, 5, 3, "*****"},
                    FieldCase{1e9F, 5, 3, "*****"},
                    FieldCase{FromBits(LARGEST_FINITE), 5, 3, "*****"}));

struct ScaledFieldCase {
  float value;
  int width;
  int digits;
  int scale;
  const char* expected;
};

void PrintTo(const ScaledFieldCase& c, std::ostream* os) {
  *os << "value " << c.value << " in width " << c.width << " with " << c.digits << " digits, scale "
      << c.scale;
}

class FixedFieldTest : public testing::TestWithParam<ScaledFieldCase> {};

TEST_P(FixedFieldTest, EditsExactText) {
  const ScaledFieldCase& c = GetParam();
  EXPECT_EQ(EditFixedField(c.value, c.width, c.digits, c.scale), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Digits, FixedFieldTest,
    testing::Values(
        // Beyond 7 significant digits every position shows "0", not the binary expansion.
        ScaledFieldCase{123456.789F, 12, 4, 0, " 123456.8000"},
        ScaledFieldCase{0.1F, 14, 10, 0, "   .1000000000"},
        ScaledFieldCase{FromBits(LARGEST_FINITE), 42, 1, 0,
                        " 340282300000000000000000000000000000000.0"},
        // Exact halves at the rounding digit go away from zero.
        ScaledFieldCase{0.125F, 5, 2, 0, "  .13"}, ScaledFieldCase{-0.125F, 5, 2, 0, " -.13"},
        ScaledFieldCase{2.5F, 3, 0, 0, " 3."}, ScaledFieldCase{-2.5F, 3, 0, 0, "-3."},
        ScaledFieldCase{0.5F, 3, 0, 0, " 1."},
        // With no digit shown, the "0" before the point stays.
        ScaledFieldCase{0.4F, 3, 0, 0, " 0."}, ScaledFieldCase{-0.4F, 3, 0, 0, "-0."},
        ScaledFieldCase{-0.04F, 3, 0, 0, " 0."}, ScaledFieldCase{0.0F, 2, 0, 0, "0."},
        // Carries out of the first digit.
        ScaledFieldCase{0.96F, 4, 1, 0, " 1.0"}, ScaledFieldCase{99.5F, 4, 0, 0, "100."},
        ScaledFieldCase{99.5F, 3, 0, 0, "***"}, ScaledFieldCase{0.0096F, 5, 2, 0, "  .01"},
        // Leading zeros after the point.
        ScaledFieldCase{0.0123F, 8, 5, 0, "  .01230"},
        ScaledFieldCase{-0.000123456F, 10, 8, 0, "-.00012346"},
        // The scale factor moves the point of the shown value.
        ScaledFieldCase{1.5F, 6, 2, 1, " 15.00"}, ScaledFieldCase{1.5F, 6, 2, -1, "   .15"},
        ScaledFieldCase{1.5F, 6, 2, -3, "   .00"},
        // Exactly filling the width, one short, and no width at all.
        ScaledFieldCase{-12.5F, 5, 1, 0, "-12.5"}, ScaledFieldCase{-12.5F, 4, 1, 0, "****"},
        ScaledFieldCase{1.0F, 0, 1, 0, ""}));

class ExponentFieldTest : public testing::TestWithParam<FieldCase> {};

std::string EditedInto(float value, int width, int digits) {
  std::string field(static_cast<std::size_t>(width), '?');
  EditExponentFieldInto(field.data(), value, width, digits);
  return field;
}

TEST_P(ExponentFieldTest, EditsExactText) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(EditExponentField(c.value, c.width, c.digits), c.expected);
  EXPECT_EQ(EditedInto(c.value, c.width, c.digits), c.expected);
}

// The direct editor against the general one beyond the averages rows (which a script checks
// on every 32-bit pattern): other digit counts and widths, on spread bit patterns and on the
// values next to the halves and carries of their rounding.
TEST(ExponentFieldInto, AgreesWithTheGeneralEditorForEveryDigitCount) {
  std::uint64_t state = 2024;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state >> 32);
  };
  for (int digits = 0; digits <= 8; ++digits) {
    for (const int width : {digits + 6, digits + 7, 14}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", digits " << digits);
      for (int round = 0; round < 20000; ++round) {
        std::uint32_t bits = next();
        if (round % 2 == 1) {
          // Next to a decimal half or carry: 12345 x 10^k + 5 x 10^(k-1), 99999.5 and so on.
          const float halves[] = {1.5F, 2.5F, 9.5F, 1.25F, 9.995F, 0.125F, 99999.5F, 1.00005F};
          const float base = halves[next() % std::size(halves)];
          bits = std::bit_cast<std::uint32_t>(base) + (next() % 9) - 4 + (next() % 60 << 23) -
                 (30U << 23);
        }
        const float value = FromBits(bits);
        ASSERT_EQ(EditedInto(value, width, digits), EditExponentField(value, width, digits))
            << "bits 0x" << std::hex << bits;
      }
    }
  }
}

// The fields of an averages row: width 12, 4 digits after the point.
INSTANTIATE_TEST_SUITE_P(
    Row, ExponentFieldTest,
    testing::Values(
        FieldCase{5.0F, 12, 4, "  5.0000E+00"}, FieldCase{-1234.5F, 12, 4, " -1.2345E+03"},
        FieldCase{0.5F, 12, 4, "  5.0000E-01"}, FieldCase{-0.5F, 12, 4, " -5.0000E-01"},
        FieldCase{12.3456F, 12, 4, "  1.2346E+01"}, FieldCase{0.0F, 12, 4, "  0.0000E+00"},
        FieldCase{FromBits(NEGATIVE_ZERO), 12, 4, "  0.0000E+00"},
        FieldCase{1e9F, 12, 4, "  1.0000E+09"}, FieldCase{0.000123456F, 12, 4, "  1.2346E-04"},
        // 9.99995 is 9.99995040...: the carry runs out of the first digit.
        FieldCase{9.99995F, 12, 4, "  1.0000E+01"}, FieldCase{9.99996F, 12, 4, "  1.0000E+01"},
        FieldCase{9.99994F, 12, 4, "  9.9999E+00"}, FieldCase{-9.99996F, 12, 4, " -1.0000E+01"},
        FieldCase{FromBits(LARGEST_FINITE), 12, 4, "  3.4028E+38"},
        FieldCase{-FromBits(LARGEST_FINITE), 12, 4, " -3.4028E+38"},
        FieldCase{FromBits(SMALLEST_NORMAL), 12, 4, "  1.1755E-38"},
        FieldCase{FromBits(SMALLEST_DENORMAL), 12, 4, "  1.4013E-45"}));

INSTANTIATE_TEST_SUITE_P(
    Digits, ExponentFieldTest,
    testing::Values(
        // Exact halves at the rounding digit go away from zero.
        FieldCase{0.125F, 12, 1, "     1.3E-01"}, FieldCase{-0.125F, 12, 1, "    -1.3E-01"},
        FieldCase{1.5F, 6, 0, "2.E+00"}, FieldCase{9.5F, 6, 0, "1.E+01"},
        FieldCase{0.25F, 6, 0, "3.E-01"},
        // At most 7 rounded digits; the positions after them show "0".
        FieldCase{1.0F / 3.0F, 14, 8, "3.33333300E-01"}, FieldCase{0.1F, 14, 8, "1.00000000E-01"},
        // Too wide for the field, and exactly fitting.
        FieldCase{-1234.5F, 11, 4, "-1.2345E+03"}, FieldCase{-1234.5F, 10, 4, "**********"},
        FieldCase{1234.5F, 11, 4, " 1.2345E+03"}, FieldCase{1234.5F, 10, 4, "1.2345E+03"},
        FieldCase{1234.5F, 9, 4, "*********"}));

struct IntegerCase {
  std::int32_t value;
  int width;
  const char* expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << "value " << c.value << " in width " << c.width;
}

class IntegerFieldTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFieldTest, EditsExactText) {
  const IntegerCase& c = GetParam();
  EXPECT_EQ(EditIntegerField(c.value, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntegerFieldTest,
    testing::Values(IntegerCase{12, 5, "   12"}, IntegerCase{0, 5, "    0"},
                    IntegerCase{-5, 5, "   -5"}, IntegerCase{-32768, 5, "*****"},
                    IntegerCase{-32768, 6, "-32768"}, IntegerCase{32767, 5, "32767"},
                    IntegerCase{35, 3, " 35"}, IntegerCase{1000, 3, "***"},
                    IntegerCase{std::numeric_limits<std::int32_t>::min(), 12, " -2147483648"},
                    IntegerCase{7, 0, ""}));

struct NotFiniteCase {
  std::uint32_t bits;
  int width;
  const char* expected;
};

void PrintTo(const NotFiniteCase& c, std::ostream* os) {
  *os << "bits 0x" << std::hex << c.bits << std::dec << " in width " << c.width;
}

class NotFiniteFieldTest : public testing::TestWithParam<NotFiniteCase> {};

// Both real fields show the same marker text; none of them carries a sign.
TEST_P(NotFiniteFieldTest, ShowsMarkerInBothRealFields) {
  const NotFiniteCase& c = GetParam();
  const float value = FromBits(c.bits);
  EXPECT_EQ(EditFixedField(value, c.width, 3, 0), c.expected);
  EXPECT_EQ(EditExponentField(value, c.width, 4), c.expected);
  EXPECT_EQ(EditedInto(value, c.width, 4), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, NotFiniteFieldTest,
                         testing::Values(NotFiniteCase{0x7F800000U, 12, "1#INF......."},
                                         NotFiniteCase{0xFF800000U, 12, "1#INF......."},
                                         NotFiniteCase{0xFFC00000U, 12, "1#IND......."},
                                         NotFiniteCase{0x7FC00000U, 12, "1#NAN......."},
                                         NotFiniteCase{0xFFC00001U, 12, "1#NAN......."},
                                         NotFiniteCase{0x7F800001U, 12, "1#NAN......."},
                                         NotFiniteCase{0x7F800000U, 5, "1#INF"},
                                         NotFiniteCase{0xFFC00000U, 3, "1#I"},
                                         NotFiniteCase{0x7F800000U, 0, ""}));

}  // namespace
}  // namespace recordio
