// Shifting the decimal point of a number's text.
#include "archive/checks/decimal_text.h"

#include <cstdlib>
#include <string>

namespace archive {
namespace {

// Plain decimals are written for values from 10^PLAIN_LOWEST to below 10^(PLAIN_HIGHEST + 1).
constexpr int PLAIN_LOWEST = -7;
constexpr int PLAIN_HIGHEST = 15;
// Exponents beyond this are not those of any 32-bit real and are refused.
constexpr int LARGEST_EXPONENT = 999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> ShiftDecimal(std::string_view text, int shift) {
  std::size_t first = text.find_first_not_of(' ');
  std::size_t last = text.find_last_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, last - first + 1);

  std::size_t at = 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  // digits: every mantissa digit; pointAfter: how many of them stand before the point.
  std::string digits;
  int pointAfter = -1;
  for (; at < text.size() && (IsDigit(text[at]) || text[at] == '.'); ++at) {
    if (text[at] == '.') {
      if (pointAfter >= 0) return std::nullopt;
      pointAfter = static_cast<int>(digits.size());
    } else {
      digits += text[at];
    }
  }
  if (digits.empty()) return std::nullopt;
  if (pointAfter < 0) pointAfter = static_cast<int>(digits.size());
  int exponent = 0;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    bool exponentNegative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      exponentNegative = text[at++] == '-';
    std::size_t start = at;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      exponent = exponent * 10 + (text[at] - '0');
      if (exponent > LARGEST_EXPONENT) return std::nullopt;
    }
    if (at == start) return std::nullopt;
    if (exponentNegative) exponent = -exponent;
  }
  if (at != text.size()) return std::nullopt;

  if (digits.find_first_not_of('0') == std::string::npos) return std::string("0");
  // Leading zeros carry no place of their own.
  while (digits.front() == '0') {
    digits.erase(0, 1);
    --pointAfter;
  }
  pointAfter += exponent + shift;
  // The power of ten of the first digit.
  int leading = pointAfter - 1;
  std::string sign = negative ? "-" : "";
  if (leading >= PLAIN_LOWEST && leading <= PLAIN_HIGHEST) {
    std::string plain;
    if (pointAfter <= 0) {
      plain = "0." + std::string(static_cast<std::size_t>(-pointAfter), '0') + digits;
    } else if (static_cast<std::size_t>(pointAfter) >= digits.size()) {
      plain = digits + std::string(static_cast<std::size_t>(pointAfter) - digits.size(), '0');
    } else {
      plain = digits.substr(0, static_cast<std::size_t>(pointAfter)) + "." +
              digits.substr(static_cast<std::size_t>(pointAfter));
    }
    return sign + plain;
  }
  std::string mantissa = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "");
  std::string power = std::to_string(std::abs(leading));
  if (power.size() < 2) power = "0" + power;
  return sign + mantissa + "E" + (leading < 0 ? "-" : "+") + power;
}

}  // namespace archive
