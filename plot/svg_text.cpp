// Escaping and number formatting for the SVG writer.
#include "plot/svg_text.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "plot/code_page_437.h"

namespace plot {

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

std::string FormatCoordinate(double value) {
  double rounded = std::round(value * 10.0) / 10.0;
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  char text[32];
  if (rounded == std::round(rounded)) {
    std::snprintf(text, sizeof text, "%.0f", rounded);
  } else {
    std::snprintf(text, sizeof text, "%.1f", rounded);
  }
  return text;
}

}  // namespace plot
