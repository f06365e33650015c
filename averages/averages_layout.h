// The averages file's columns, worked out from the formats the program writes it with.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "averaging/program_formats.h"
#include "recordio/record_format.h"

namespace averages {

namespace layout_detail {

using recordio::FormatItem;
using recordio::ItemKind;
using recordio::RecordFormat;

// Works out the line lengths, column positions and field widths of an averages file at compile
// time, by walking the items of the formats it is written with. The helpers in layout_detail add
// up widths, pick items and join literals, and the constants after them build on one another, so a
// changed format moves them along. The assertions at the end stop the build when a line is no
// longer put together the way the constants assume.
constexpr bool IsWrittenField(ItemKind kind) {
  return kind == ItemKind::CHARACTER_FIELD || kind == ItemKind::INTEGER_FIELD ||
         kind == ItemKind::FIXED_FIELD || kind == ItemKind::EXPONENT_FIELD;
}

// The characters that a format without groups puts on its last line.
constexpr std::size_t LineLength(RecordFormat format) {
  std::size_t length = 0;
  for (const FormatItem& item : format) {
    // Each break starts the sum again, so what remains is the length of the last line: a break, a
    // literal of 1 and three fields of 12 give 37, whatever came before the break.
    if (item.kind == ItemKind::RECORD_BREAK) length = 0;
    if (item.kind == ItemKind::LITERAL) length += item.text.size();
    if (IsWrittenField(item.kind)) {
      length += static_cast<std::size_t>(item.width) * static_cast<std::size_t>(item.repeat);
    }
  }
  return length;
}

// The index-th item of a kind (0-based); formats are constants, so a miss fails to compile.
constexpr const FormatItem& NthItem(RecordFormat format, ItemKind kind, std::size_t index) {
  for (const FormatItem& item : format) {
    // The index is counted down only at items of the right kind, because && skips the decrement
    // for the others; index 1 thus passes over the first match and returns the second.
    if (item.kind == kind && index-- == 0) return item;
  }
  throw "format has no such item";
}

// Characters written before the first field.
constexpr std::size_t LeadingLiteralLength(RecordFormat format) {
  std::size_t length = 0;
  for (const FormatItem& item : format) {
    // Literals after the first field do not count, so the result is the column at which that field
    // begins.
    if (IsWrittenField(item.kind)) break;
    if (item.kind == ItemKind::LITERAL) length += item.text.size();
  }
  return length;
}

constexpr std::size_t FieldCount(RecordFormat format) {
  std::size_t count = 0;
  for (const FormatItem& item : format) {
    // A repeated item stands for several fields: one item with a repeat of 5 adds 5.
    if (IsWrittenField(item.kind)) count += static_cast<std::size_t>(item.repeat);
  }
  return count;
}

// N has to be the total length of the format's literals. A smaller N would index past the array,
// which does not compile in a constant, and a larger one would leave NULs at the end.
template <std::size_t N>
constexpr std::array<char, N> LiteralText(RecordFormat format) {
  std::array<char, N> text{};
  std::size_t at = 0;
  for (const FormatItem& item : format) {
    if (item.kind != ItemKind::LITERAL) continue;
    for (char c : item.text) text[at++] = c;
  }
  return text;
}

// LineLength equals the length of the literals only while the header format is made of literals on
// a single line.
constexpr std::size_t HEADER_LENGTH = LineLength(averaging::COLUMN_HEADER_FORMAT);
inline constexpr std::array<char, HEADER_LENGTH> HEADER_TEXT =
    LiteralText<HEADER_LENGTH>(averaging::COLUMN_HEADER_FORMAT);

}  // namespace layout_detail

// Lines 1 to 4 are the empty line, the title, the count line and the column header.
constexpr std::size_t HEADER_LINES = 4;
// These index the lines that SplitLines returns; the line numbers in messages are one higher.
constexpr std::size_t TITLE_LINE_INDEX = 1;  // 0-based
constexpr std::size_t COUNT_LINE_INDEX = 2;
constexpr std::size_t COLUMN_HEADER_LINE_INDEX = 3;

constexpr std::size_t TITLE_LENGTH = layout_detail::LineLength(averaging::TITLE_FORMAT);

constexpr std::size_t COUNT_LINE_LENGTH = layout_detail::LineLength(averaging::COUNT_LINE_FORMAT);
constexpr std::size_t COUNT_WIDTH = static_cast<std::size_t>(
    layout_detail::NthItem(averaging::COUNT_LINE_FORMAT, recordio::ItemKind::INTEGER_FIELD, 0)
        .width);
// Literal 0 stands between the count and the frequency, and literal 1, used below, follows the
// frequency.
constexpr std::string_view COUNT_LITERAL =
    layout_detail::NthItem(averaging::COUNT_LINE_FORMAT, recordio::ItemKind::LITERAL, 0).text;
// Holds because the count field begins the line, with the literal directly after it.
constexpr std::size_t FREQUENCY_COLUMN = COUNT_WIDTH + COUNT_LITERAL.size();  // 0-based
constexpr std::size_t FREQUENCY_WIDTH = static_cast<std::size_t>(
    layout_detail::NthItem(averaging::COUNT_LINE_FORMAT, recordio::ItemKind::FIXED_FIELD, 0).width);
constexpr std::size_t FREQUENCY_DECIMALS = static_cast<std::size_t>(
    layout_detail::NthItem(averaging::COUNT_LINE_FORMAT, recordio::ItemKind::FIXED_FIELD, 0)
        .digits);
constexpr std::string_view HERTZ_LITERAL =
    layout_detail::NthItem(averaging::COUNT_LINE_FORMAT, recordio::ItemKind::LITERAL, 1).text;
constexpr std::size_t HERTZ_COLUMN = FREQUENCY_COLUMN + FREQUENCY_WIDTH;

// The view points into HEADER_TEXT, which has no terminating NUL, so its size is passed along.
constexpr std::string_view COLUMN_HEADER(layout_detail::HEADER_TEXT.data(),
                                         layout_detail::HEADER_TEXT.size());

constexpr std::size_t ROW_LENGTH = layout_detail::LineLength(averaging::ROW_FORMAT);
constexpr std::size_t ROW_FIRST_FIELD = layout_detail::LeadingLiteralLength(averaging::ROW_FORMAT);
// Taken from the first exponent field and used for all of them; the second assertion below checks
// the sum.
constexpr std::size_t ROW_FIELD_WIDTH = static_cast<std::size_t>(
    layout_detail::NthItem(averaging::ROW_FORMAT, recordio::ItemKind::EXPONENT_FIELD, 0).width);
constexpr std::size_t ROW_FIELD_COUNT = layout_detail::FieldCount(averaging::ROW_FORMAT);

// Fails if anything is added to the count line beyond count, literal, frequency and literal.
static_assert(HERTZ_COLUMN + HERTZ_LITERAL.size() == COUNT_LINE_LENGTH);
// Lets a reader find field n at ROW_FIRST_FIELD + n * ROW_FIELD_WIDTH: with one leading blank and
// 10 fields of 12, say, the row would have to be 121 long.
static_assert(ROW_FIRST_FIELD + ROW_FIELD_COUNT * ROW_FIELD_WIDTH == ROW_LENGTH);

}  // namespace averages
