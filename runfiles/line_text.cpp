// Showing bytes in lines and formats: UTF-8 sequences checked one by one.
#include "runfiles/line_text.h"

#include <cstdio>

namespace runfiles {
namespace {

// Makes byte strings printable or valid by walking them one UTF-8 sequence at a time.
// Utf8SequenceLength decides how many bytes belong together, and a result of 0 marks a byte that
// stands alone as invalid. Shown then copies each sequence or hands it to Escaped when IsControl
// objects, with one flag setting the rules for both line feeds and C1 characters. ValidUtf8 takes
// the same walk but replaces invalid bytes instead of spelling them out.
std::string Escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    text += hex;
  }
  return text;
}

bool IsControl(std::string_view sequence, bool withC1) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080 to U+009F, which some terminals take for control characters too.
  return withC1 && sequence.size() == 2 && lead == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) < 0xA0;
}

std::string Shown(std::string_view bytes, bool keepLineFeeds) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    // Only one byte is consumed on a failure, so a good character right after a stray byte is
    // still recognised.
    std::size_t length = Utf8SequenceLength(bytes);
    if (length == 0) {
      text += Escaped(bytes.substr(0, 1));
      bytes.remove_prefix(1);
      continue;
    }
    std::string_view sequence = bytes.substr(0, length);
    bool lineFeed = keepLineFeeds && sequence == "\n";
    // U+0085 (C2 85) becomes \xc2\x85 in a single line, but stays as it is when line feeds are
    // kept.
    text += IsControl(sequence, !keepLineFeeds) && !lineFeed ? Escaped(sequence)
                                                             : std::string(sequence);
    bytes.remove_prefix(length);
  }
  return text;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 to FF
  // would lie beyond U+10FFFF, so none of them can lead.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
  }
  // For example, E0 80 80 is overlong, ED A0 80 is the surrogate U+D800 and F4 90 80 80 would be
  // U+110000.
  const auto second = static_cast<unsigned char>(length > 1 ? bytes[1] : 0);
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

std::string ShownInLine(std::string_view bytes) { return Shown(bytes, false); }

std::string ShownLines(std::string_view text) { return Shown(text, true); }

std::string ValidUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = Utf8SequenceLength(bytes);
    text += length == 0 ? std::string_view("\uFFFD") : bytes.substr(0, length);
    // E2 82 41 gives two U+FFFD and then A, since each invalid byte is replaced by itself.
    bytes.remove_prefix(length == 0 ? 1 : length);
  }
  return text;
}

}  // namespace runfiles
