// Fuzz target: moving the decimal point of a number's text (the unit changes of `export`),
// against an exact model that works on the digits alone.
//
// Input layout:
//   bytes 0-1   the shift, a signed 16-bit power of ten, little-endian
//   the rest    the text
//
// Properties: text that is no number is refused; any other gives exactly the text that the
// model writes for the value times 10^shift, with every digit the text had (zero is "0");
// and that text reads back as the same value, where its exponent is one that text may hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/checks/decimal_text.h"
#include "fuzz/fuzz_support.h"

namespace {

// Plain decimals from 10^-7 up to below 10^16; "d.dddE+nn" beyond.
constexpr long PLAIN_LOWEST_POWER = -7;
constexpr long PLAIN_HIGHEST_POWER = 15;
// Exponents of more than three digits' worth are not those of any 32-bit real.
constexpr long LARGEST_EXPONENT = 999;

// A decimal number as its digits: the value is 0.digits x 10^(power + 1) with the sign,
// so `power` is the power of ten of the first digit. `digits` has no leading zero; it is
// empty for zero.
struct Exact {
  bool negative = false;
  std::string digits;
  long power = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number in text by the documented grammar, or nothing.
std::optional<Exact> Read(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  Exact number;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t mantissaEnd = std::min(text.find_first_of("Ee"), text.size());
  const std::string_view mantissa = text.substr(0, mantissaEnd);
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!std::all_of(whole.begin(), whole.end(), IsDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
    return std::nullopt;
  }
  long exponent = 0;
  if (mantissaEnd < text.size()) {
    std::string_view exponentText = text.substr(mantissaEnd + 1);
    bool exponentNegative = false;
    if (!exponentText.empty() && (exponentText.front() == '+' || exponentText.front() == '-')) {
      exponentNegative = exponentText.front() == '-';
      exponentText.remove_prefix(1);
    }
    if (exponentText.empty() || !std::all_of(exponentText.begin(), exponentText.end(), IsDigit)) {
      return std::nullopt;
    }
    while (exponentText.size() > 1 && exponentText.front() == '0') exponentText.remove_prefix(1);
    if (exponentText.size() > 3 || std::stol(std::string(exponentText)) > LARGEST_EXPONENT) {
      return std::nullopt;
    }
    exponent = std::stol(std::string(exponentText));
    if (exponentNegative) exponent = -exponent;
  }
  // Each digit of the whole part stands one power above the next; the first fraction
  // digit stands at 10^-1.
  std::string all = std::string(whole) + std::string(fraction);
  long power = static_cast<long>(whole.size()) - 1 + exponent;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return number;  // zero: no digits
  number.digits = all.substr(first);
  number.power = power - static_cast<long>(first);
  return number;
}

// The text of a number: each power of ten from the highest written to the lowest, a point
// before 10^-1, or the first digit, the others after a point, and the power.
std::string Write(const Exact& number) {
  if (number.digits.empty()) return "0";
  std::string text = number.negative ? "-" : "";
  const long count = static_cast<long>(number.digits.size());
  if (number.power >= PLAIN_LOWEST_POWER && number.power <= PLAIN_HIGHEST_POWER) {
    const long highest = std::max(number.power, 0L);
    const long lowest = std::min(number.power - count + 1, 0L);
    for (long power = highest; power >= lowest; --power) {
      if (power == -1) text += '.';
      const long index = number.power - power;
      text += index >= 0 && index < count ? number.digits[static_cast<std::size_t>(index)] : '0';
    }
    return text;
  }
  text += number.digits.front();
  if (count > 1) text += "." + number.digits.substr(1);
  const long magnitude = number.power < 0 ? -number.power : number.power;
  text += number.power < 0 ? "E-" : "E+";
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

// The same value: the digits without their trailing zeros and the power.
bool SameValue(const Exact& left, const Exact& right) {
  auto significant = [](const std::string& digits) {
    return digits.substr(0, digits.find_last_not_of('0') + 1);
  };
  if (left.digits.empty() || right.digits.empty()) return left.digits == right.digits;
  return left.negative == right.negative && left.power == right.power &&
         significant(left.digits) == significant(right.digits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ByteReader input(data, size);
  const auto shift = static_cast<std::int16_t>(input.LittleEndian(2));
  const std::string text = input.Rest();

  const std::optional<std::string> shifted = archive::ShiftDecimal(text, shift);
  std::optional<Exact> number = Read(text);
  if (!number) {
    fuzzing::Require(!shifted.has_value(), "text that is no number is refused",
                     shifted.value_or(""));
    return 0;
  }
  fuzzing::Require(shifted.has_value(), "a number is shifted", text);
  number->power += shift;
  fuzzing::Require(*shifted == Write(*number), "the shifted text is the model's", *shifted);
  // Shifts far beyond those of export write exponents that no text may hold.
  if (number->power < -LARGEST_EXPONENT || number->power > LARGEST_EXPONENT) return 0;
  const std::optional<Exact> readBack = Read(*shifted);
  fuzzing::Require(readBack.has_value() && SameValue(*readBack, *number),
                   "the shifted text reads back as the value times 10^shift", *shifted);
  return 0;
}
