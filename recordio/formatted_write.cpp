// Formatted output: walks a record format, edits each value into its field and ends
// records as a text file or a terminal requires.
#include <cstring>
#include <string>

#include "recordio/field_editing.h"
#include "recordio/recordio.h"
#include "recordio/run_end.h"
#include "recordio/transfer_driver.h"
#include "recordio/unit_buffer.h"
#include "recordio/unit_table.h"

namespace recordio {

namespace {

// Fields up to this width are edited on the stack.
constexpr int SHORT_FIELD_WIDTH = 64;

struct WriteContext {
  Connection& connection;
  std::size_t recordLength = 0;  // characters of the current record so far

  // Everything that belongs to a record passes through here, which keeps recordLength true; the
  // line end in EndRecord bypasses it.
  void Put(const void* bytes, std::size_t count) {
    PutBytes(connection, bytes, count);
    recordLength += count;
  }
  void Literal(std::string_view text) { Put(text.data(), text.size()); }
  // A terminal record is sent at once, while a file record gets its line end and may stay in the
  // buffer.
  void EndRecord() {
    if (connection.kind == ConnectionKind::TERMINAL) {
      // An empty terminal record is sent as one blank, so the flush has something to write.
      if (recordLength == 0) Put(" ", 1);
      FlushBuffer(connection, static_cast<std::size_t>(connection.next));
      // ReadFormatted looks at these two flags to decide whether input needs a fresh line first.
      connection.writing = true;
      connection.continueLine = false;
    } else {
      PutBytes(connection, "\r\n", 2);
    }
    recordLength = 0;
  }
  void RecordBreak() { EndRecord(); }
  void Restart() { EndRecord(); }
};

// A narrow field keeps the first characters and a wide one pads on the left: "ABCD" becomes "AB"
// in width 2 and "  ABCD" in width 6. Reading differs, as it keeps the last characters of a field
// that is too wide.
void WriteCharacterField(WriteContext& context, const char* value, std::size_t length,
                         std::size_t width) {
  if (width <= length) {
    context.Put(value, width);
    return;
  }
  std::string padded(width - length, ' ');
  padded.append(value, length);
  context.Put(padded.data(), padded.size());
}

void WriteElement(WriteContext& context, const FormatWalk& walk, const FormatItem& field,
                  const OutputValue& value, std::size_t index) {
  std::string edited;
  switch (value.type) {
    case ValueType::INTEGER: {
      std::int16_t integer;
      std::memcpy(&integer, static_cast<const std::int16_t*>(value.data) + index, sizeof integer);
      // A number that does not fit is replaced by asterisks: 12345 in width 3 gives "***".
      edited = EditIntegerField(integer, field.width);
      break;
    }
    case ValueType::REAL: {
      float real;
      std::memcpy(&real, static_cast<const float*>(value.data) + index, sizeof real);
      // Only the fixed form takes the scale: 3.14159 with 2 digits and scale 1 shows 31.42. Every
      // other field kind given a real is edited in exponent form.
      if (field.kind == ItemKind::FIXED_FIELD) {
        edited = EditFixedField(real, field.width, field.digits, walk.scale);
        break;
      }
      // The lower bound matters as well: a negative width would turn into a huge count in Put.
      // Such widths, and those above the limit, take the string version below, which treats a
      // negative width as zero.
      if (field.width >= 0 && field.width <= SHORT_FIELD_WIDTH) {
        // The rows of a table: no string per value.
        char text[SHORT_FIELD_WIDTH];
        EditExponentFieldInto(text, real, field.width, field.digits);
        context.Put(text, static_cast<std::size_t>(field.width));
        return;
      }
      edited = EditExponentField(real, field.width, field.digits);
      break;
    }
    case ValueType::CHARACTER: {
      const char* characters = static_cast<const char*>(value.data) + index * value.length;
      // ITEM_WIDTH makes the field as wide as the value itself, so it is neither cut nor padded.
      std::size_t width =
          field.width == ITEM_WIDTH ? value.length : static_cast<std::size_t>(field.width);
      WriteCharacterField(context, characters, value.length, width);
      return;
    }
  }
  context.Put(edited.data(), edited.size());
}

}  // namespace

void WriteFormatted(UnitNumber unit, RecordFormat format, std::span<const OutputValue> values) {
  BeginStatement(StatementKind::WRITE);
  Connection& connection = *FindConnection(unit, Direction::WRITING);
  if (connection.kind == ConnectionKind::DIRECT_UNFORMATTED) RaiseFatalError(6200);
  if (connection.kind == ConnectionKind::TERMINAL) {
    // A terminal record always starts in an empty buffer.
    connection.bufferHoldsOutput = false;
  } else {
    // For a terminal this flag is set in EndRecord instead, once a record has been flushed.
    connection.writing = true;
  }
  PrepareForOutput(connection);

  WriteContext context{connection};
  const FormatWalk walk = TransferEveryElement(
      format, values, context,
      [&context](const FormatWalk& current, const FormatItem& field, const OutputValue& value,
                 std::size_t index) { WriteElement(context, current, field, value, index); });
  // The last record is ended here even if the format suppresses the newline, so a file still gets
  // its line end. EndRecord also clears continueLine, which is why the flag can only be set
  // afterwards.
  context.EndRecord();
  if (walk.newlineSuppressed && connection.kind == ConnectionKind::TERMINAL) {
    connection.continueLine = true;
  }
}

}  // namespace recordio
