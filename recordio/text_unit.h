// What a program's text unit asks of a file at each refill, for readers that must see a
// file's records exactly as the program sees them.
#pragma once

#include <cstdint>

namespace recordio {

// The bytes a refill of a file's text unit asks for. A run of Ctrl-Z and NUL bytes at the
// end of what one refill obtains is not delivered; the file is read on from its start.
constexpr std::uint16_t UNIT_BUFFER_SIZE = 1024;

}  // namespace recordio
