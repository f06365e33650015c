// Escaping for XML and titles shown in it.
#include "runfiles/xml_text.h"

#include <string>

#include "runfiles/code_page_437.h"

namespace runfiles {

std::string EscapeXml(std::string_view utf8) {
  std::string escaped;
  escaped.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
        break;
    }
  }
  return escaped;
}

std::string TitleToXml(std::string_view bytes) {
  std::string text;
  for (char c : DecodeCodePage437(bytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t') {
      text += ' ';
    } else if (byte < 0x20 || byte == 0x7F) {
      text += "\uFFFD";
    } else {
      text += c;
    }
  }
  return EscapeXml(text);
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
  }
  const auto second = static_cast<unsigned char>(length > 1 ? bytes[1] : 0);
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string NameToXml(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    std::size_t length = Utf8SequenceLength(bytes);
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
      text += "\uFFFD";
      bytes.remove_prefix(1);
      continue;
    }
    text += bytes.substr(0, length);
    bytes.remove_prefix(length);
  }
  return EscapeXml(text);
}

}  // namespace runfiles
