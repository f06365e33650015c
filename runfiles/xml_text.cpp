// Escaping for XML and titles shown in it.
#include "runfiles/xml_text.h"

#include <string>

#include "runfiles/code_page_437.h"
#include "runfiles/line_text.h"

namespace runfiles {

// Turns raw bytes into text that can stand in XML content or in an attribute. Titles are decoded
// from code page 437 and names are checked as UTF-8; both then replace control characters and pass
// through EscapeXml as the last step. Escaping must happen just once, since a second pass would
// turn &amp; into &amp;amp;.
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
      // XML 1.0 allows most control characters not even as references, so they must be replaced,
      // not escaped.
      text += "\uFFFD";
    } else {
      text += c;
    }
  }
  return EscapeXml(text);
}

std::string NameToXml(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    std::size_t length = Utf8SequenceLength(bytes);
    const auto byte = static_cast<unsigned char>(bytes[0]);
    // Tab and line feed are replaced too, unlike in a title, where a tab becomes a blank.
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
