// Bytes shown in report lines and in formats: what stays, what is shown as \xNN, what
// becomes U+FFFD.
#include "runfiles/line_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runfiles/xml_text.h"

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
      // The first character past the C1 controls, and leads that begin nothing.
      {"\xc2\xa0", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
      {"\xc3\xc3", "\\xc3\\xc3", "\\xc3\\xc3", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80", "\\xf5\\x80\\x80\\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xe0\x9f\xbf", "\\xe0\\x9f\\xbf", "\\xe0\\x9f\\xbf",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf", "\\xf0\\x8f\\xbf\\xbf",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      // The smallest of each length, and the largest code point.
      {"\xe0\xa0\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       "\xe0\xa0\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       "\xe0\xa0\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       "\xe0\xa0\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runfiles::ShownInLine(c.bytes), c.inLine) << c.inLine;
    EXPECT_EQ(runfiles::ShownLines(c.bytes), c.lines) << c.inLine;
    EXPECT_EQ(runfiles::ValidUtf8(c.bytes), c.utf8) << c.inLine;
  }
}

// A sequence cut short by the end of the bytes given is cut, whatever lies beyond them.
TEST(LineText, ASequenceEndsWithTheBytesGiven) {
  const std::string whole = "end\xe2\x82\xac";
  const std::string_view cut = std::string_view(whole).substr(0, 5);
  EXPECT_EQ(runfiles::Utf8SequenceLength(cut.substr(3)), 0u);
  EXPECT_EQ(runfiles::ShownInLine(cut), "end\\xe2\\x82");
  EXPECT_EQ(runfiles::ValidUtf8(cut), "end\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(XmlText, NamesAndTitlesAreEscapedAndControlsReplaced) {
  EXPECT_EQ(runfiles::EscapeXml("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
  EXPECT_EQ(runfiles::NameToXml("R<1>\x7f\x01\xff\xc3\xb6.DT1"),
            "R&lt;1&gt;\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xc3\xb6.DT1");
  // A title is code page 437: its upper half is letters and signs, a TAB a blank.
  EXPECT_EQ(runfiles::TitleToXml("Str\x94mung\t&\x7f\x1b\xb1"),
            "Str\xc3\xb6mung &amp;\xef\xbf\xbd\xef\xbf\xbd\xe2\x96\x92");
}

}  // namespace
