// The program's own rounding-mode functions: the C library's mode values, set and read back,
// and divisions rounded the way each mode says.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>

namespace {

struct Quotients {
  std::uint32_t third;          // 1 / 3
  std::uint32_t negativeThird;  // -1 / 3
};

Quotients Divide() {
  volatile float one = 1.0F;
  volatile float three = 3.0F;
  volatile float third = one / three;
  volatile float negativeThird = -one / three;
  return {std::bit_cast<std::uint32_t>(static_cast<float>(third)),
          std::bit_cast<std::uint32_t>(static_cast<float>(negativeThird))};
}

TEST(RoundingMode, EachModeIsSetReadBackAndRoundsItsWay) {
  ASSERT_EQ(fegetround(), FE_TONEAREST);
  struct Case {
    int mode;
    Quotients expected;
  };
  const Case cases[] = {
      {FE_UPWARD, {0x3EAAAAABU, 0xBEAAAAAAU}},
      {FE_DOWNWARD, {0x3EAAAAAAU, 0xBEAAAAABU}},
      {FE_TOWARDZERO, {0x3EAAAAAAU, 0xBEAAAAAAU}},
      {FE_TONEAREST, {0x3EAAAAABU, 0xBEAAAAABU}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mode);
    ASSERT_EQ(fesetround(test.mode), 0);
    EXPECT_EQ(fegetround(), test.mode);
    const Quotients quotients = Divide();
    EXPECT_EQ(quotients.third, test.expected.third);
    EXPECT_EQ(quotients.negativeThird, test.expected.negativeThird);
  }
  // A value that names no mode is refused and changes nothing.
  EXPECT_NE(fesetround(FE_UPWARD | FE_DOWNWARD | 1), 0);
  EXPECT_EQ(fegetround(), FE_TONEAREST);
}

}  // namespace
