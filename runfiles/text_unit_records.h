// A text file's records as the program's text unit delivers them from a regular file.
#pragma once

#include <string>
#include <string_view>

namespace runfiles {

// The bytes the program reads from a file of these bytes: each refill's trailing run of
// Ctrl-Z and NUL left out, and the line end given to a last line that has none. Every
// record of the result ends in LF; a CR ends a record's data.
std::string DeliveredText(std::string_view fileBytes);

}  // namespace runfiles
