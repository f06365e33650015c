// What the averaging program does with the file names it is given: the names it takes for
// devices, and the longest command-line word it takes whole.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace archive {

constexpr std::size_t LONGEST_PROGRAM_WORD = 79;

constexpr std::array<std::string_view, 9> DEVICE_NAMES = {"CON", "USER", "PRN", "COM1", "LPT1",
                                                          "NUL", "AUX",  "ERR", "LINE"};

// Whether the program takes the name for a device: the part before the last full stop is
// a device name in any letter case.
bool IsDeviceName(std::string_view name);

}  // namespace archive
