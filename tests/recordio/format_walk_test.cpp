// The walk over record formats, traced through a recording context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recordio/record_format.h"

namespace recordio {
namespace {

// Turns each walk over a format into one line of text, so that the order of fields, literals,
// record breaks and restarts is compared as a whole. The walk reports everything but the fields to
// the context, which appends it to a string, and Trace adds the name of each field handed back.
// Walk and context have to live through all calls of one trace, since the position is kept in the
// one and the text in the other.
struct TraceContext {
  std::string trace;
  void Literal(std::string_view text) { trace += "'" + std::string(text) + "' "; }
  void RecordBreak() { trace += "/ "; }
  void Restart() { trace += "restart "; }
};

// Repeat counts are not shown: CharacterField(1, 3) appears in a trace as three separate "A1". An
// item that is no field gives "?", which no expected trace contains.
std::string FieldName(const FormatItem& field) {
  switch (field.kind) {
    case ItemKind::CHARACTER_FIELD:
      return "A" + std::to_string(field.width);
    case ItemKind::INTEGER_FIELD:
      return "I" + std::to_string(field.width);
    case ItemKind::FIXED_FIELD:
      return "F" + std::to_string(field.width) + "." + std::to_string(field.digits);
    case ItemKind::EXPONENT_FIELD:
      return "E" + std::to_string(field.width) + "." + std::to_string(field.digits);
    default:
      return "?";
  }
}

// Walks the format for `values` values and then on with none waiting.
std::string Trace(RecordFormat format, int values, bool* suppressed = nullptr) {
  TraceContext context;
  FormatWalk walk = StartWalk(format);
  for (int value = 0; value < values; ++value) {
    const FormatItem* field = NextField(walk, true, context);
    context.trace += field == nullptr ? "none " : FieldName(*field) + " ";
    if (field == nullptr) break;
  }
  // With no value waiting the walk still passes literals up to the next field or the end. That is
  // how COUNT gets its ' Hz' after the second value.
  NextField(walk, false, context);
  if (suppressed != nullptr) *suppressed = walk.newlineSuppressed;
  context.trace += "end";
  return context.trace;
}

// One value for I3 and six for the group make seven, so seven values end without a restart.
constexpr FormatItem CONSTANTS[] = {IntegerField(3), GroupStart(6), ExponentField(11, 4),
                                    GroupEnd(), EndOfFormat(1)};
constexpr FormatItem POSITIONS[] = {GroupStart(7), ExponentField(10, 3), GroupEnd(),
                                    EndOfFormat(0)};
// One field and then five of the same give six values to a row. The seventh restarts at item 0 and
// writes the blank again. The scale factor leaves no mark in the trace.
constexpr FormatItem ROW[] = {Literal(" "), ScaleFactor(1), ExponentField(12, 4),
                              ExponentField(12, 4, 5), EndOfFormat(0)};
constexpr FormatItem TITLE[] = {RecordBreak(), CharacterField(1, 3), EndOfFormat(0)};
constexpr FormatItem COUNT[] = {IntegerField(5), Literal(" Y "), FixedField(5, 3), Literal(" Hz"),
                                EndOfFormat(0)};
constexpr FormatItem PROMPT[] = {Literal("prompt"), SuppressNewline(), EndOfFormat(NO_RESTART)};
constexpr FormatItem LITERALS_ONLY[] = {Literal("x"), EndOfFormat(0)};

TEST(FormatWalk, TracesOfTheProgramsShapes) {
  struct Case {
    const char* name;
    RecordFormat format;
    int values;
    std::string trace;
  };
  const Case cases[] = {
      {"constants use the group once", CONSTANTS, 7, "I3 E11.4 E11.4 E11.4 E11.4 E11.4 E11.4 end"},
      {"no positions: the walk stops at the first field", POSITIONS, 0, "end"},
      {"seven positions fill one record", POSITIONS, 7,
       "E10.3 E10.3 E10.3 E10.3 E10.3 E10.3 E10.3 end"},
      {"nine positions restart at the group", POSITIONS, 9,
       "E10.3 E10.3 E10.3 E10.3 E10.3 E10.3 E10.3 restart E10.3 E10.3 end"},
      {"a row", ROW, 6, "' ' E12.4 E12.4 E12.4 E12.4 E12.4 E12.4 end"},
      {"two rows restart at the beginning", ROW, 7,
       "' ' E12.4 E12.4 E12.4 E12.4 E12.4 E12.4 restart ' ' E12.4 end"},
      {"the title's record break comes first", TITLE, 3, "/ A1 A1 A1 end"},
      {"literals after the last value are still written", COUNT, 2, "I5 ' Y ' F5.3 ' Hz' end"},
      {"no values: literals up to the end", PROMPT, 0, "'prompt' end"},
      {"a value with no field and no restart point", PROMPT, 1, "'prompt' none end"},
      {"a restart that finds no field", LITERALS_ONLY, 1, "'x' none end"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Trace(test.format, test.values), test.trace) << test.name;
  }
}

TEST(FormatWalk, NewlineSuppressionIsNotedOnlyWithNoValueWaiting) {
  bool suppressed = false;
  Trace(PROMPT, 0, &suppressed);
  EXPECT_TRUE(suppressed);
  // The value takes I2, so the suppressing item is passed while a value waits. The flag still
  // holds true from the trace above, so false here must come from this walk.
  constexpr FormatItem SUPPRESS_THEN_FIELD[] = {SuppressNewline(), IntegerField(2),
                                                EndOfFormat(NO_RESTART)};
  Trace(SUPPRESS_THEN_FIELD, 1, &suppressed);
  EXPECT_FALSE(suppressed);
}

TEST(FormatWalk, ScaleFactorHoldsFromItsItemOn) {
  TraceContext context;
  FormatWalk walk = StartWalk(ROW);
  EXPECT_EQ(walk.scale, 0);
  // The first call passes the literal and the scale factor before it stops at the field.
  NextField(walk, true, context);
  EXPECT_EQ(walk.scale, 1);
}

}  // namespace
}  // namespace recordio
