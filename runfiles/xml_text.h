// Text for XML documents (SVG pictures, HTML pages): escaping, and titles from old files.
#pragma once

#include <string>
#include <string_view>

namespace runfiles {

// Escapes markup characters of UTF-8 text for element content or attribute values.
std::string EscapeXml(std::string_view utf8);

// Turns the raw bytes of a title read from a file into displayable, escaped XML text.
// Bytes above 127 are code page 437; a TAB becomes a blank, and other control characters
// become U+FFFD, since XML 1.0 cannot hold them.
std::string TitleToXml(std::string_view bytes);

// A file name's bytes as displayable, escaped XML text: bytes that are not UTF-8 and
// control characters become U+FFFD.
std::string NameToXml(std::string_view bytes);

}  // namespace runfiles
