// Record formats: the items of a formatted transfer, and the one walk over them that
// reading and writing share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace recordio {

enum class ItemKind : std::uint8_t {
  LITERAL,
  CHARACTER_FIELD,
  INTEGER_FIELD,
  FIXED_FIELD,
  EXPONENT_FIELD,
  SCALE_FACTOR,
  RECORD_BREAK,
  SUPPRESS_NEWLINE,
  GROUP_START,
  GROUP_END,
  END,
};

constexpr std::int16_t NO_RESTART = -1;
constexpr std::int16_t ITEM_WIDTH = 0;  // a character field as wide as its value

struct FormatItem {
  ItemKind kind = ItemKind::END;
  std::int16_t width = 0;             // fields; the factor k of a scale factor
  std::int16_t digits = 0;            // digits after the point (implied decimals on input)
  std::int16_t repeat = 1;            // fields and groups
  std::string_view text{};            // literals
  std::int16_t restart = NO_RESTART;  // end item: index of the restart point
};

using RecordFormat = std::span<const FormatItem>;

constexpr FormatItem Literal(std::string_view text) {
  return {ItemKind::LITERAL, 0, 0, 1, text, NO_RESTART};
}
constexpr FormatItem CharacterField(std::int16_t width = ITEM_WIDTH, std::int16_t repeat = 1) {
  return {ItemKind::CHARACTER_FIELD, width, 0, repeat, {}, NO_RESTART};
}
constexpr FormatItem IntegerField(std::int16_t width, std::int16_t repeat = 1) {
  return {ItemKind::INTEGER_FIELD, width, 0, repeat, {}, NO_RESTART};
}
constexpr FormatItem FixedField(std::int16_t width, std::int16_t digits, std::int16_t repeat = 1) {
  return {ItemKind::FIXED_FIELD, width, digits, repeat, {}, NO_RESTART};
}
constexpr FormatItem ExponentField(std::int16_t width, std::int16_t digits,
                                   std::int16_t repeat = 1) {
  return {ItemKind::EXPONENT_FIELD, width, digits, repeat, {}, NO_RESTART};
}
constexpr FormatItem ScaleFactor(std::int16_t factor) {
  return {ItemKind::SCALE_FACTOR, factor, 0, 1, {}, NO_RESTART};
}
constexpr FormatItem RecordBreak() { return {ItemKind::RECORD_BREAK, 0, 0, 1, {}, NO_RESTART}; }
constexpr FormatItem SuppressNewline() {
  return {ItemKind::SUPPRESS_NEWLINE, 0, 0, 1, {}, NO_RESTART};
}
constexpr FormatItem GroupStart(std::int16_t repeat) {
  return {ItemKind::GROUP_START, 0, 0, repeat, {}, NO_RESTART};
}
constexpr FormatItem GroupEnd() { return {ItemKind::GROUP_END, 0, 0, 1, {}, NO_RESTART}; }
constexpr FormatItem EndOfFormat(std::int16_t restart) {
  return {ItemKind::END, 0, 0, 1, {}, restart};
}

constexpr bool IsField(ItemKind kind) {
  return kind == ItemKind::CHARACTER_FIELD || kind == ItemKind::INTEGER_FIELD ||
         kind == ItemKind::FIXED_FIELD || kind == ItemKind::EXPONENT_FIELD;
}

constexpr int MAX_GROUP_DEPTH = 8;

// The working state of one walk over a format.
struct FormatWalk {
  RecordFormat format;
  std::size_t position = 0;
  int usesLeft = 0;  // further values the current field serves
  const FormatItem* field = nullptr;
  struct OpenGroup {
    std::size_t first;
    int remaining;
  };
  OpenGroup groups[MAX_GROUP_DEPTH] = {};
  int depth = 0;
  int scale = 0;
  bool newlineSuppressed = false;
  bool fieldSinceRestart = false;
};

inline FormatWalk StartWalk(RecordFormat format) {
  FormatWalk walk;
  walk.format = format;
  return walk;
}

// Finds the next field. With a value waiting it returns the field that serves it, or
// nullptr when the format has no field for it. With no value waiting it walks on to the
// next field or the end item and returns nullptr. The context receives the control items:
// Literal(text), RecordBreak() and Restart() (the format starts again for more values).
template <typename Context>
const FormatItem* NextField(FormatWalk& walk, bool valueWaiting, Context& context) {
  if (walk.usesLeft > 0) {
    if (!valueWaiting) return nullptr;
    --walk.usesLeft;
    return walk.field;
  }
  for (;;) {
    if (walk.position >= walk.format.size()) return nullptr;
    const FormatItem& item = walk.format[walk.position];
    switch (item.kind) {
      case ItemKind::LITERAL:
        context.Literal(item.text);
        ++walk.position;
        break;
      case ItemKind::SCALE_FACTOR:
        walk.scale = item.width;
        ++walk.position;
        break;
      case ItemKind::RECORD_BREAK:
        context.RecordBreak();
        ++walk.position;
        break;
      case ItemKind::SUPPRESS_NEWLINE:
        if (!valueWaiting) walk.newlineSuppressed = true;
        ++walk.position;
        break;
      case ItemKind::GROUP_START:
        if (walk.depth < MAX_GROUP_DEPTH) {
          walk.groups[walk.depth++] = {walk.position + 1, item.repeat};
        }
        ++walk.position;
        break;
      case ItemKind::GROUP_END:
        if (walk.depth > 0 && --walk.groups[walk.depth - 1].remaining > 0) {
          walk.position = walk.groups[walk.depth - 1].first;
        } else {
          if (walk.depth > 0) --walk.depth;
          ++walk.position;
        }
        break;
      case ItemKind::END:
        // A restart that meets no field before the end again could never serve a value.
        if (!valueWaiting || item.restart == NO_RESTART || !walk.fieldSinceRestart ||
            static_cast<std::size_t>(item.restart) >= walk.position) {
          return nullptr;
        }
        context.Restart();
        walk.position = static_cast<std::size_t>(item.restart);
        walk.depth = 0;
        walk.fieldSinceRestart = false;
        break;
      default:  // a field
        if (!valueWaiting) return nullptr;
        walk.field = &item;
        walk.usesLeft = item.repeat - 1;
        walk.fieldSinceRestart = true;
        ++walk.position;
        return &item;
    }
  }
}

}  // namespace recordio
