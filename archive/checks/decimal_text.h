// Decimal numbers as text, moved by powers of ten without ever becoming binary values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archive {

// The number written in text (blanks around it allowed; an optional sign, digits with at
// most one decimal point, an optional exponent "E" or "e" with an optional sign) multiplied
// by 10^shift, written again with every digit it had: "1.2345E+04" shifted by -3 gives
// "12.345", ".500" gives "0.500". Plain decimals are written while the point stays within
// a few places of the digits, and "d.dddE+nn" beyond. Empty for text that is no number.
std::optional<std::string> ShiftDecimal(std::string_view text, int shift);

}  // namespace archive
