// Formatted input: walks a record format and takes each field's characters from the
// unit's current record.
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

constexpr unsigned char LINE_FEED = 0x0A;
constexpr unsigned char CARRIAGE_RETURN = 0x0D;

// Either byte stops a field, but only the line feed ends the record, so a carriage return and line
// feed pair counts as one end.
bool EndsData(unsigned char byte) { return byte == LINE_FEED || byte == CARRIAGE_RETURN; }

struct ReadContext {
  Connection& connection;

  // Discards input through the next line feed. The fields hand back the line end they meet, so
  // this still finds the end of the current record and does not swallow the next one.
  void SkipRestOfRecord() {
    while (NextInputByte(connection) != LINE_FEED) {
    }
  }
  // Literal text in a format has no meaning for input, so meeting one ends the read with an error.
  void Literal(std::string_view) { RaiseFatalError(6509); }
  void RecordBreak() { SkipRestOfRecord(); }
  void Restart() { SkipRestOfRecord(); }
};

// Blanks the variable first, so a record that ends early leaves the missing characters blank. A
// field wider than the variable gives its last characters: width 10 into length 4 skips 6 and
// stores 4. A narrower one fills the variable from the left.
void ReadCharacterField(Connection& connection, char* variable, std::size_t length,
                        std::size_t width) {
  std::memset(variable, ' ', length);
  if (width > length) {
    for (std::size_t skipped = 0; skipped < width - length; ++skipped) {
      if (EndsData(NextInputByte(connection))) {
        // The line end stays unread, so later fields of this record meet it at once and come out
        // blank or zero.
        GiveBackInputByte(connection);
        return;
      }
    }
  }
  const std::size_t taken = width < length ? width : length;
  for (std::size_t index = 0; index < taken; ++index) {
    unsigned char byte = NextInputByte(connection);
    if (EndsData(byte)) {
      GiveBackInputByte(connection);
      return;
    }
    variable[index] = static_cast<char>(byte);
  }
}

// The kept characters of a numeric field of the given width.
std::string CollectNumericField(Connection& connection, int width) {
  std::string text;
  // Dropped blanks, tabs and zeros still count towards the width.
  for (int taken = 0; taken < width; ++taken) {
    unsigned char byte = NextInputByte(connection);
    if (EndsData(byte)) {
      GiveBackInputByte(connection);
      break;
    }
    // A comma ends the field early and is consumed: with width 5, "12,345" gives "12" and the next
    // field starts at the 3.
    if (byte == ',') break;
    if (byte == ' ' || byte == '\t') continue;
    // Leading zeros go, so "007" leaves "7". A field of only zeros or blanks leaves an empty text,
    // which both converters turn into zero.
    if (byte == '0' && text.empty()) continue;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

void ReadElement(Connection& connection, const FormatWalk& walk, const FormatItem& field,
                 const InputVariable& variable, std::size_t index) {
  switch (variable.type) {
    case ValueType::INTEGER: {
      IntegerConversion converted =
          ConvertIntegerText(CollectNumericField(connection, field.width));
      // The error is raised before the copy, so this element keeps its old value, while elements
      // read earlier are already stored.
      if (converted.error != 0) RaiseFatalError(converted.error);
      std::memcpy(static_cast<std::int16_t*>(variable.data) + index, &converted.value,
                  sizeof converted.value);
      return;
    }
    // The field's digits apply only to text without a point, and the scale only to text without an
    // exponent: "1234" with 2 digits and scale 1 becomes 1.234.
    case ValueType::REAL: {
      RealConversion converted =
          ConvertRealText(CollectNumericField(connection, field.width), field.digits, walk.scale);
      if (converted.error != 0) RaiseFatalError(converted.error);
      std::memcpy(static_cast<float*>(variable.data) + index, &converted.value,
                  sizeof converted.value);
      return;
    }
    case ValueType::CHARACTER: {
      char* characters = static_cast<char*>(variable.data) + index * variable.length;
      std::size_t width =
          field.width == ITEM_WIDTH ? variable.length : static_cast<std::size_t>(field.width);
      ReadCharacterField(connection, characters, variable.length, width);
      return;
    }
  }
}

}  // namespace

void ReadFormatted(UnitNumber unit, RecordFormat format, std::span<const InputVariable> variables) {
  BeginStatement(StatementKind::READ);
  Connection& connection = *FindConnection(unit, Direction::READING);
  if (connection.kind == ConnectionKind::DIRECT_UNFORMATTED) RaiseFatalError(6200);
  if (connection.kind == ConnectionKind::TERMINAL) {
    // Input starts on a fresh line after terminal output, unless the last write suppressed its
    // newline, as a prompt does to have the answer beside it.
    if (connection.writing && !connection.continueLine) {
      WriteDirectly(platform::STANDARD_OUTPUT, "\r\n");
    }
    connection.continueLine = false;
  }
  // A shared console buffer may still hold the record written last: it is discarded.
  PrepareForInput(connection);

  ReadContext context{connection};
  TransferEveryElement(
      format, variables, context,
      [&connection](const FormatWalk& walk, const FormatItem& field, const InputVariable& variable,
                    std::size_t index) { ReadElement(connection, walk, field, variable, index); });
  // Whatever the format left unread is dropped, so even a read without variables uses up one
  // record.
  context.SkipRestOfRecord();
  // Cleared so that a second read in a row does not put out another line break.
  if (connection.kind == ConnectionKind::TERMINAL) connection.writing = false;
}

}  // namespace recordio
