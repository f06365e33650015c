// Walks the run description file's records and fields as the program's three reads do.
#include "runfiles/description_reader.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "recordio/field_editing.h"
#include "recordio/record_format.h"
#include "runfiles/text_unit_records.h"

namespace runfiles {
namespace {

constexpr int END_OF_FILE_ERROR = 6501;
constexpr char LINE_FEED = '\n';
constexpr char CARRIAGE_RETURN = '\r';

bool EndsData(char c) { return c == LINE_FEED || c == CARRIAGE_RETURN; }

struct EndOfFile {};

// The delivered bytes with the unit's place in them; the line and column of a place are
// told from the line feeds before it.
class Stream {
 public:
  explicit Stream(std::string_view fileBytes) : text_(DeliveredText(fileBytes)) {}

  char Next() {
    if (at_ >= text_.size()) throw EndOfFile{};
    return text_[at_++];
  }
  void GiveBack() { --at_; }
  void SkipRestOfRecord() {
    while (Next() != LINE_FEED) {
    }
  }
  std::size_t At() const { return at_; }
  int Line() const {
    return 1 + static_cast<int>(
                   std::count(text_.begin(), text_.begin() + static_cast<long>(at_), LINE_FEED));
  }
  int Column() const {
    std::size_t lineStart = at_ == 0 ? std::string::npos : text_.rfind(LINE_FEED, at_ - 1);
    return static_cast<int>(at_ - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
  }
  std::string Since(std::size_t start) const { return text_.substr(start, at_ - start); }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

// What the format walk hands to the unit between fields.
struct WalkContext {
  Stream& stream;
  void Literal(std::string_view) {}
  void RecordBreak() { stream.SkipRestOfRecord(); }
  void Restart() { stream.SkipRestOfRecord(); }
};

// A numeric field as the program collects it: at most width characters, ended early by the
// record's data end (left for the next field) or by a comma (taken); blanks, TABs and
// leading zeros are dropped from the kept text.
std::string CollectNumeric(Stream& stream, int width) {
  std::string kept;
  for (int taken = 0; taken < width; ++taken) {
    char c = stream.Next();
    if (EndsData(c)) {
      stream.GiveBack();
      break;
    }
    if (c == ',') break;
    if (c == ' ' || c == '\t') continue;
    if (c == '0' && kept.empty()) continue;
    kept.push_back(c);
  }
  return kept;
}

// One character value of the given length from a field of the given width: the field's
// last characters when it is wider, blanks after a short record's data.
std::string ReadCharacters(Stream& stream, std::size_t length, std::size_t width) {
  std::string value(length, ' ');
  if (width > length) {
    for (std::size_t skipped = 0; skipped < width - length; ++skipped) {
      if (EndsData(stream.Next())) {
        stream.GiveBack();
        return value;
      }
    }
  }
  const std::size_t taken = width < length ? width : length;
  for (std::size_t index = 0; index < taken; ++index) {
    char c = stream.Next();
    if (EndsData(c)) {
      stream.GiveBack();
      return value;
    }
    value[index] = c;
  }
  return value;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : stream_(bytes) {}

  DescriptionReading Read() {
    if (Statement([this] { ReadTitle(); }) && Statement([this] { ReadConstants(); })) {
      Statement([this] { ReadPositions(); });
    }
    return std::move(reading_);
  }

 private:
  // One READ of the program: its values, then the rest of its last record. False once a
  // field could not be read or the file ended.
  template <typename Values>
  bool Statement(Values values) {
    try {
      values();
      if (reading_.failure) return false;
      stream_.SkipRestOfRecord();
      return true;
    } catch (const EndOfFile&) {
      int line = stream_.Line();
      reading_.failure =
          FieldFailure{line, 0, "line " + std::to_string(line), "", END_OF_FILE_ERROR};
      return false;
    }
  }

  const recordio::FormatItem& NextField(recordio::FormatWalk& walk) {
    WalkContext context{stream_};
    // The formats are the program's own and serve every value of its statements.
    return *recordio::NextField(walk, true, context);
  }

  void EndWalk(recordio::FormatWalk& walk) {
    WalkContext context{stream_};
    recordio::NextField(walk, false, context);
  }

  void ReadTitle() {
    recordio::FormatWalk walk = recordio::StartWalk(averaging::TITLE_FORMAT);
    std::string title;
    // The title is read as single characters.
    for (int index = 0; index < DESCRIPTION_TITLE_LENGTH; ++index) {
      const recordio::FormatItem& field = NextField(walk);
      std::size_t width =
          field.width == recordio::ITEM_WIDTH ? 1 : static_cast<std::size_t>(field.width);
      title += ReadCharacters(stream_, 1, width);
    }
    EndWalk(walk);
    reading_.title = title;
  }

  // The next numeric value; false after a failure, which is noted.
  template <typename Convert>
  bool ReadNumber(recordio::FormatWalk& walk, const std::string& name, Convert convert) {
    const recordio::FormatItem& field = NextField(walk);
    const std::size_t start = stream_.At();
    const int line = stream_.Line();
    const int column = stream_.Column();
    std::string kept = CollectNumeric(stream_, field.width);
    int error = convert(kept, field, walk.scale);
    if (error == 0) return true;
    reading_.failure = FieldFailure{line, column, name, stream_.Since(start), error};
    return false;
  }

  void ReadConstants() {
    recordio::FormatWalk walk = recordio::StartWalk(averaging::CONSTANTS_FORMAT);
    bool read = ReadNumber(
        walk, "point count", [this](const std::string& text, const recordio::FormatItem&, int) {
          recordio::IntegerConversion integer = recordio::ConvertIntegerText(text);
          reading_.pointCount = integer.value;
          return integer.error;
        });
    for (std::size_t i = 0; read && i < CONSTANT_COUNT; ++i) {
      read = ReadNumber(
          walk, std::string(CONSTANT_NAMES[i]),
          [this, i](const std::string& text, const recordio::FormatItem& field, int scale) {
            recordio::RealConversion real = recordio::ConvertRealText(text, field.digits, scale);
            reading_.constants[i] = real.value;
            return real.error;
          });
    }
    if (!read) return;
    EndWalk(walk);
    reading_.countRead = true;
  }

  void ReadPositions() {
    averaging::RunDescription run{};
    run.pointCount = reading_.pointCount;
    const int wanted = averaging::PointsOf(run);
    recordio::FormatWalk walk = recordio::StartWalk(averaging::POSITIONS_FORMAT);
    for (int index = 0; index < wanted; ++index) {
      float value = 0.0F;
      bool read = ReadNumber(
          walk, "position " + std::to_string(index + 1),
          [&value](const std::string& text, const recordio::FormatItem& field, int scale) {
            recordio::RealConversion real = recordio::ConvertRealText(text, field.digits, scale);
            value = real.value;
            return real.error;
          });
      if (!read) return;
      reading_.positions.push_back(value);
    }
    EndWalk(walk);
  }

  Stream stream_;
  DescriptionReading reading_;
};

}  // namespace

DescriptionReading ReadDescriptionText(std::string_view bytes) { return Reader(bytes).Read(); }

ErrorMeaning MeaningOfReadError(int error) {
  switch (error) {
    case 6100:
      return {"INTEGER overflow on input",
              "the point count holds a letter, or another character that sorts above \"9\", "
              "before any radix mark \"#\", or a number too large"};
    case 6101:
      return {"invalid INTEGER",
              "the point count holds a character that cannot belong to a whole number, such as "
              "a decimal point"};
    case 6102:
      return {"REAL indefinite ( uninitialized or previous error )",
              "the number has two decimal points before any digit"};
    case 6103:
      return {"invalid REAL",
              "characters are left over after the number, or an exponent mark (E or D) has no "
              "digits"};
    case 6104:
      return {"REAL math overflow", "the value is beyond the range of a 32-bit real (3.4E38)"};
    case 6302:
      return {"multiple radix specifiers", "the point count holds a second radix mark \"#\""};
    case 6303:
      return {"illegal radix specifier",
              "the radix before \"#\" in the point count is outside 2 to 36"};
    case END_OF_FILE_ERROR:
      return {"end of file encountered", "the file ends before this line, which the program needs"};
    default:
      return {"", "an error of the record reader"};
  }
}

}  // namespace runfiles
