// The values of a formatted write and the variables of a formatted read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "recordio/record_format.h"

namespace recordio {

enum class ValueType : std::uint8_t { INTEGER, REAL, CHARACTER };

// elements consecutive values of one type; a character value is `length` bytes.
struct OutputValue {
  ValueType type;
  const void* data;
  std::size_t elements;
  std::size_t length;
};

struct InputVariable {
  ValueType type;
  void* data;
  std::size_t elements;
  std::size_t length;
};

constexpr OutputValue IntegerValues(const std::int16_t* values, std::size_t count) {
  return {ValueType::INTEGER, values, count, sizeof(std::int16_t)};
}
constexpr OutputValue RealValues(const float* values, std::size_t count) {
  return {ValueType::REAL, values, count, sizeof(float)};
}
constexpr OutputValue CharacterValues(const char* characters, std::size_t count,
                                      std::size_t length) {
  return {ValueType::CHARACTER, characters, count, length};
}

constexpr InputVariable IntegerVariables(std::int16_t* variables, std::size_t count) {
  return {ValueType::INTEGER, variables, count, sizeof(std::int16_t)};
}
constexpr InputVariable RealVariables(float* variables, std::size_t count) {
  return {ValueType::REAL, variables, count, sizeof(float)};
}
constexpr InputVariable CharacterVariables(char* characters, std::size_t count,
                                           std::size_t length) {
  return {ValueType::CHARACTER, characters, count, length};
}

// One destination of a fixed-length record read.
struct RecordItem {
  void* data;
  std::size_t bytes;
};

// Whether a field of this kind can serve a value or variable of this type.
constexpr bool FieldAgrees(ValueType type, ItemKind field) {
  switch (type) {
    case ValueType::INTEGER:
      return field == ItemKind::INTEGER_FIELD;
    case ValueType::REAL:
      return field == ItemKind::FIXED_FIELD || field == ItemKind::EXPONENT_FIELD;
    case ValueType::CHARACTER:
      return field == ItemKind::CHARACTER_FIELD;
  }
  return false;
}

// The error raised when a field does not agree with a value's type.
constexpr int DisagreementError(ValueType type) {
  switch (type) {
    case ValueType::INTEGER:
      return 6207;
    case ValueType::CHARACTER:
      return 6205;
    case ValueType::REAL:
      break;
  }
  return 6206;
}

}  // namespace recordio
