// Text meant for people, shown on a terminal or kept in a log: no byte of a name or a
// title can act on the terminal, cut a line short or split it.
#pragma once

#include <string>
#include <string_view>

namespace runfiles {

// The bytes as one line: UTF-8 characters stay, control characters (C0, DEL and C1, a line
// feed too) and bytes that are not UTF-8 are shown as \xNN, one for each byte.
std::string ShownInLine(std::string_view bytes);

// The same for text of several lines, such as a report put together from names already
// shown in line: line feeds stay and end the lines, and C1 characters stay, since JSON
// text may hold them.
std::string ShownLines(std::string_view text);

// The bytes as valid UTF-8: each byte that is not UTF-8 becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence at the start of bytes (not empty), or 0.
std::size_t Utf8SequenceLength(std::string_view bytes);

}  // namespace runfiles
