// Titles from DOS-era files: every byte above 127 becomes its code page 437 character.
#include "runfiles/code_page_437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using runfiles::DecodeCodePage437;

// Decodes one UTF-8 sequence at the start of text; 0 when it is not well formed.
std::uint32_t FirstCodePoint(const std::string& text, std::size_t& length) {
  // Without the cast a signed char would make bytes above 0x7F negative, and they would pass as
  // ASCII. An empty string reads its terminator here, gets length 1 and is turned away by the size
  // check.
  const auto lead = static_cast<unsigned char>(text[0]);
  length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || text.size() < length) return 0;
  std::uint32_t point = length == 1 ? lead : lead & (length == 2 ? 0x1FU : 0x0FU);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 96 88 starts as 2, becomes 0x96, then 0x2588.
    point = (point << 6) | (next & 0x3FU);
  }
  return point;
}

TEST(CodePage437, KnownCharactersOfTheUpperHalf) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const std::vector<Case> cases = {
      {0x80, "\u00c7"}, {0x81, "\u00fc"}, {0x84, "\u00e4"}, {0x8e, "\u00c4"}, {0x94, "\u00f6"},
      {0x99, "\u00d6"}, {0x9a, "\u00dc"}, {0x9c, "\u00a3"}, {0x9e, "\u20a7"}, {0xa4, "\u00f1"},
      {0xb0, "\u2591"}, {0xb3, "\u2502"}, {0xc4, "\u2500"}, {0xc9, "\u2554"}, {0xdb, "\u2588"},
      {0xe0, "\u03b1"}, {0xe1, "\u00df"}, {0xe6, "\u00b5"}, {0xea, "\u03a9"}, {0xf1, "\u00b1"},
      {0xf8, "\u00b0"}, {0xfb, "\u221a"}, {0xfd, "\u00b2"}, {0xfe, "\u25a0"}, {0xff, "\u00a0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeCodePage437(std::string(1, static_cast<char>(c.byte))), c.utf8)
        << std::hex << int(c.byte);
  }
}

TEST(CodePage437, EveryUpperByteIsOneDistinctNonAsciiCharacter) {
  std::set<std::uint32_t> seen;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string decoded = DecodeCodePage437(std::string(1, static_cast<char>(byte)));
    std::size_t length = 0;
    std::uint32_t point = FirstCodePoint(decoded, length);
    // A second character or stray bytes after the first would leave the sequence shorter than the
    // whole result.
    EXPECT_EQ(length, decoded.size()) << byte;
    // The lowest expected character is U+00A0, from byte 0xFF, so this also catches the 0 returned
    // for malformed text.
    EXPECT_GE(point, 0xA0U) << byte;
    seen.insert(point);
  }
  // The set drops repeats, so two bytes sharing one character would leave fewer than 128.
  EXPECT_EQ(seen.size(), 128u);
}

TEST(CodePage437, AsciiAndControlsStayAsTheyAre) {
  std::string ascii;
  for (int byte = 0; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
  EXPECT_EQ(DecodeCodePage437(ascii), ascii);
  // The literal is split because C is a hex digit and would otherwise be read as part of the \xf8
  // escape.
  EXPECT_EQ(DecodeCodePage437("M\x81NCHEN 20\xf8"
                              "C"),
            "M\u00fcNCHEN 20\u00b0C");
  EXPECT_EQ(DecodeCodePage437(""), "");
}

}  // namespace
