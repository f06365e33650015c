// Bytes shown in report lines and in formats: what stays, what is shown as \xNN, what
// becomes U+FFFD.
#include "runfiles/line_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LineText, ControlBytesAndBytesThatAreNotUtf8AreShownAsWhatTheyAre) {
  struct Case {
    std::string bytes;
    std::string inLine;  // ShownInLine
    std::string lines;   // ShownLines
    std::string utf8;    // ValidUtf8
  };
  const Case cases[] = {
      {"plain R1", "plain R1", "plain R1", "plain R1"},
      {"Str\xc3\xb6mung \xe2\x82\xac", "Str\xc3\xb6mung \xe2\x82\xac",
       "Str\xc3\xb6mung \xe2\x82\xac", "Str\xc3\xb6mung \xe2\x82\xac"},
      {std::string("a\0b", 3), "a\\x00b", "a\\x00b", std::string("a\0b", 3)},
      {"\x1b[2J\x07", "\\x1b[2J\\x07", "\\x1b[2J\\x07", "\x1b[2J\x07"},
      {"two\nlines", "two\\x0alines", "two\nlines", "two\nlines"},
      {"tab\tcr\r\x7f", "tab\\x09cr\\x0d\\x7f", "tab\\x09cr\\x0d\\x7f", "tab\tcr\r\x7f"},
      {"caf\xe9", "caf\\xe9", "caf\\xe9", "caf\xef\xbf\xbd"},
      // C1 controls in UTF-8: escaped in a name, kept in text that JSON may hold.
      {"\xc2\x9b"
       "1m",
       "\\xc2\\x9b1m",
       "\xc2\x9b"
       "1m",
       "\xc2\x9b"
       "1m"},
      // Overlong, surrogate, beyond U+10FFFF, cut short.
      {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"end\xe2\x82", "end\\xe2\\x82", "end\\xe2\\x82", "end\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runfiles::ShownInLine(c.bytes), c.inLine) << c.inLine;
    EXPECT_EQ(runfiles::ShownLines(c.bytes), c.lines) << c.inLine;
    EXPECT_EQ(runfiles::ValidUtf8(c.bytes), c.utf8) << c.inLine;
  }
}

}  // namespace
