// Small helpers for writing SVG text: escaping and coordinates.
#pragma once

#include <string>
#include <string_view>

namespace plot {

// Escapes markup characters of UTF-8 text for element content or attribute values.
std::string EscapeXml(std::string_view utf8);

// Turns the raw bytes of a title read from a file into displayable, escaped XML text.
// The file's character set is unknown, so anything but printable ASCII becomes U+FFFD
// rather than a byte that would make the document ill-formed.
std::string TitleToXml(std::string_view bytes);

// A coordinate with at most one decimal, without a trailing ".0".
std::string FormatCoordinate(double value);

}  // namespace plot
