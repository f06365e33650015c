// Tests of the input editors: collected field texts to integers, reals or error numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>

#include "recordio/field_editing.h"

namespace recordio {
namespace {

using namespace std::string_literals;

struct IntegerCase {
  std::string text;
  std::int16_t value;
  int error;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ConvertIntegerTextTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(ConvertIntegerTextTest, GivesValueOrError) {
  const IntegerCase& c = GetParam();
  const IntegerConversion conversion = ConvertIntegerText(c.text);
  EXPECT_EQ(conversion.error, c.error);
  if (c.error == 0) {
    EXPECT_EQ(conversion.value, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, ConvertIntegerTextTest,
    testing::Values(IntegerCase{"7", 7, 0}, IntegerCase{"-7", -7, 0}, IntegerCase{"+7", 7, 0},
                    IntegerCase{"", 0, 0}, IntegerCase{"+", 0, 0}, IntegerCase{"-", 0, 0},
                    IntegerCase{"-0", 0, 0}, IntegerCase{"32767", 32767, 0},
                    IntegerCase{"-32768", -32768, 0}, IntegerCase{"32768", 0, 6100},
                    IntegerCase{"-32769", 0, 6100},
                    // Within 32 bits but not 16, and beyond 32 bits.
                    IntegerCase{"4294967295", 0, 6100}, IntegerCase{"4294967296", 0, 6100},
                    IntegerCase{"99999999999999999999999", 0, 6100}));

INSTANTIATE_TEST_SUITE_P(
    Radix, ConvertIntegerTextTest,
    testing::Values(IntegerCase{"#1F", 31, 0}, IntegerCase{"#1f", 31, 0}, IntegerCase{"2#1", 1, 0},
                    IntegerCase{"2#101", 5, 0}, IntegerCase{"8#777", 511, 0},
                    IntegerCase{"36#Zz", 1295, 0}, IntegerCase{"-#7FFF", -32767, 0},
                    IntegerCase{"-#8000", -32768, 0}, IntegerCase{"#8000", 0, 6100},
                    IntegerCase{"#FFFFFFFF", 0, 6100}, IntegerCase{"#100000000", 0, 6100},
                    // Nothing after the mark is 0.
                    IntegerCase{"#", 0, 0}, IntegerCase{"-#", 0, 0}, IntegerCase{"10#", 0, 0},
                    // Bases outside 2 to 36, judged at the mark.
                    IntegerCase{"1#1", 0, 6303}, IntegerCase{"1#", 0, 6303},
                    IntegerCase{"37#1", 0, 6303}, IntegerCase{"-0#1", 0, 6303},
                    IntegerCase{"2#1#", 0, 6302}, IntegerCase{"#1#", 0, 6302},
                    IntegerCase{"##", 0, 6302},
                    // Digits not below the base, and characters that are no digit at all.
                    IntegerCase{"2#2", 0, 6101}, IntegerCase{"16#1G", 0, 6101},
                    IntegerCase{"#-1", 0, 6101}, IntegerCase{"#1.", 0, 6101}));

INSTANTIATE_TEST_SUITE_P(
    Characters, ConvertIntegerTextTest,
    testing::Values(IntegerCase{"1A", 0, 6100}, IntegerCase{"A", 0, 6100},
                    IntegerCase{"6553:", 0, 6100}, IntegerCase{"1\x80", 0, 6100},
                    IntegerCase{"1\xFF", 0, 6100}, IntegerCase{"65535A", 0, 6100},
                    // Above "9", but the digits so far are already too many for 16 bits.
                    IntegerCase{"65536A", 0, 6101}, IntegerCase{"99999Z", 0, 6101},
                    IntegerCase{"1.0", 0, 6101}, IntegerCase{"1-", 0, 6101},
                    IntegerCase{"+-1", 0, 6101}, IntegerCase{"1 2", 0, 6101},
                    IntegerCase{"1\0"s, 0, 6101}));

struct RealCase {
  std::string text;
  int impliedDecimals;
  int scale;
  float value;
  int error;
};

void PrintTo(const RealCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" with " << c.impliedDecimals << " implied decimals, scale " << c.scale;
}

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

class ConvertRealTextTest : public testing::TestWithParam<RealCase> {};

// Bits are compared so that every rounding and the sign of a zero count.
TEST_P(ConvertRealTextTest, GivesValueOrError) {
  const RealCase& c = GetParam();
  const RealConversion conversion = ConvertRealText(c.text, c.impliedDecimals, c.scale);
  EXPECT_EQ(conversion.error, c.error);
  if (c.error == 0) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(conversion.value), std::bit_cast<std::uint32_t>(c.value))
        << "value " << conversion.value << ", expected " << c.value;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ImpliedDecimals, ConvertRealTextTest,
    testing::Values(RealCase{"1", 4, 0, 0.0001F, 0}, RealCase{"-25", 4, 0, -0.0025F, 0},
                    RealCase{"1.0", 4, 0, 1.0F, 0}, RealCase{"1E2", 4, 0, 0.01F, 0},
                    RealCase{"1.E2", 4, 0, 100.0F, 0}, RealCase{"1.5D-1", 4, 0, 0.15F, 0},
                    RealCase{"1.5-1", 4, 0, 0.15F, 0}, RealCase{"e5", 4, 0, 0.0F, 0},
                    RealCase{"1.5", 4, 0, 1.5F, 0}, RealCase{"15000", 4, 0, 1.5F, 0},
                    RealCase{"15000E0", 4, 0, 1.5F, 0}, RealCase{"4E38", 4, 0, 4e34F, 0},
                    RealCase{"1.5", 0, 0, 1.5F, 0}, RealCase{"25", 0, 0, 25.0F, 0},
                    RealCase{"15", 3, 0, 0.015F, 0}, RealCase{"", 4, 0, 0.0F, 0}));

INSTANTIATE_TEST_SUITE_P(
    Forms, ConvertRealTextTest,
    testing::Values(RealCase{"+1.5", 0, 0, 1.5F, 0}, RealCase{"-1.5", 0, 0, -1.5F, 0},
                    RealCase{".5", 0, 0, 0.5F, 0}, RealCase{"5.", 0, 0, 5.0F, 0},
                    RealCase{".0001", 0, 0, 0.0001F, 0}, RealCase{"-.000025E2", 0, 0, -0.0025F, 0},
                    RealCase{"1.5e3", 0, 0, 1500.0F, 0}, RealCase{"1.5d+3", 0, 0, 1500.0F, 0},
                    RealCase{"1.5E-03", 0, 0, 0.0015F, 0}, RealCase{"1.5+3", 0, 0, 1500.0F, 0},
                    RealCase{"-1.5-3", 0, 0, -0.0015F, 0},
                    RealCase{"1E0000000000000000000002", 0, 0, 100.0F, 0},
                    // No mantissa digit: 0, whatever the exponent; the sign stays on the zero.
                    RealCase{".", 0, 0, 0.0F, 0}, RealCase{"+", 0, 0, 0.0F, 0},
                    RealCase{"-", 0, 0, -0.0F, 0}, RealCase{"-E5", 0, 0, -0.0F, 0},
                    RealCase{".D-7", 0, 0, 0.0F, 0}, RealCase{"-0.0", 0, 0, -0.0F, 0},
                    RealCase{"0E99999", 0, 0, 0.0F, 0},
                    // The second sign starts an exponent of a mantissa without digits.
                    RealCase{"+-1", 0, 0, 0.0F, 0}));

INSTANTIATE_TEST_SUITE_P(
    Errors, ConvertRealTextTest,
    testing::Values(RealCase{"1.5X", 4, 0, 0.0F, 6103}, RealCase{"1.5E", 4, 0, 0.0F, 6103},
                    RealCase{"E", 4, 0, 0.0F, 6103}, RealCase{"d", 4, 0, 0.0F, 6103},
                    RealCase{"1.5+", 0, 0, 0.0F, 6103}, RealCase{"1.5E+", 0, 0, 0.0F, 6103},
                    RealCase{"1.5E+-3", 0, 0, 0.0F, 6103}, RealCase{"1.5E3.", 0, 0, 0.0F, 6103},
                    RealCase{"1.5E3E", 0, 0, 0.0F, 6103}, RealCase{"1.5-3-", 0, 0, 0.0F, 6103},
                    RealCase{"1,5", 0, 0, 0.0F, 6103}, RealCase{"1\0"s, 0, 0, 0.0F, 6103},
                    RealCase{"1\xC5", 0, 0, 0.0F, 6103},
                    // A second point before any digit, and after one.
                    RealCase{"..5", 0, 0, 0.0F, 6102}, RealCase{"-..5", 0, 0, 0.0F, 6102},
                    RealCase{"..", 0, 0, 0.0F, 6102}, RealCase{".5.", 0, 0, 0.0F, 6103},
                    RealCase{"1.2.3", 0, 0, 0.0F, 6103}, RealCase{"-0..5", 0, 0, 0.0F, 6103}));

INSTANTIATE_TEST_SUITE_P(
    Range, ConvertRealTextTest,
    testing::Values(
        RealCase{"4.E38", 4, 0, 0.0F, 6104}, RealCase{"-4.E38", 4, 0, 0.0F, 6104},
        RealCase{"3.40282346E38", 0, 0, FromBits(0x7F7FFFFFU), 0},
        // Above the largest 32-bit real as a 64-bit value, though it would round down to it.
        RealCase{"3.4028235E38", 0, 0, 0.0F, 6104},
        RealCase{"1E99999999999999999999999999", 0, 0, 0.0F, 6104},
        RealCase{"1E-99999999999999999999999999", 0, 0, 0.0F, 0},
        RealCase{"-1E-99999999999999999999999999", 0, 0, -0.0F, 0},
        RealCase{"1.1754943508E-38", 0, 0, FromBits(0x00800000U), 0},
        RealCase{"1.4E-45", 0, 0, FromBits(0x00000001U), 0},
        // Half the smallest denormal is 7.0064923...E-46.
        RealCase{"7.1E-46", 0, 0, FromBits(0x00000001U), 0}, RealCase{"7E-46", 0, 0, 0.0F, 0},
        RealCase{"1E-50", 0, 0, 0.0F, 0},
        // Implied decimals and exponent together decide the range.
        RealCase{"1E39", 1, 0, 1e38F, 0}, RealCase{"1E-45", -1, 0, FromBits(0x00000007U), 0}));

INSTANTIATE_TEST_SUITE_P(
    SignificantDigits, ConvertRealTextTest,
    testing::Values(
        // Exactly above the midpoint between the doubles 1 + 2^-24 and the next one: all the
        // digits would give the double above it, which rounds up to 1.0000001 as a 32-bit
        // real; the first 18 digits give 1 + 2^-24 itself, a tie that rounds to even, 1.
        RealCase{"1.000000059604644886412927462515654042363166809082031251", 0, 0, 1.0F, 0},
        RealCase{"1.00000005960464489", 0, 0, FromBits(0x3F800001U), 0},
        // Digits before the point beyond the 18th still count for the magnitude.
        RealCase{"1234567890123456789012345", 0, 0, 1.23456789012345678e24F, 0},
        RealCase{"123456789012345678999999.99", 0, 0, 1.23456789012345678e23F, 0},
        RealCase{"1000000000000000000000000000000000000000000000000000000000000E-60", 0, 0, 1.0F,
                 0},
        RealCase{".0000000000000000000000000000000000000000000000000000000000001E61", 0, 0, 1.0F,
                 0},
        RealCase{"0000000000000000000000000000000000000000000000000000000000001", 0, 0, 1.0F, 0}));

INSTANTIATE_TEST_SUITE_P(Scale, ConvertRealTextTest,
                         testing::Values(RealCase{"1.5", 0, 1, 0.15F, 0},
                                         RealCase{"1.5", 0, -2, 150.0F, 0},
                                         RealCase{"15", 1, 1, 0.15F, 0},
                                         // A value with an exponent is not scaled.
                                         RealCase{"1.5E0", 0, 1, 1.5F, 0},
                                         RealCase{"1.5+0", 0, 3, 1.5F, 0}));

// Fields deliver arbitrary bytes; every text must end in a value or a known error number.
TEST(ConvertTextTest, EveryShortTextGivesValueOrKnownError) {
  std::string text(3, '\0');
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      for (const char third : {'\0', '1', '#', '.', 'E', '-', 'Z', '\xFF'}) {
        text[0] = static_cast<char>(first);
        text[1] = static_cast<char>(second);
        text[2] = third;
        const int integerError = ConvertIntegerText(text).error;
        ASSERT_TRUE(integerError == 0 || integerError == 6100 || integerError == 6101 ||
                    integerError == 6302 || integerError == 6303)
            << integerError;
        const int realError = ConvertRealText(text, 4, 0).error;
        ASSERT_TRUE(realError == 0 || realError == 6102 || realError == 6103 || realError == 6104)
            << realError;
      }
    }
  }
}

}  // namespace
}  // namespace recordio
