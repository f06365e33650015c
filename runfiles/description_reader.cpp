// Walks the run description file's records and fields as the program's three reads do.
#include "runfiles/description_reader.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "recordio/field_editing.h"

namespace runfiles {
namespace {

constexpr int END_OF_FILE_ERROR = 6501;
constexpr int COUNT_WIDTH = 3;
constexpr int CONSTANT_WIDTH = 11;
constexpr int CONSTANT_DECIMALS = 4;
constexpr int POSITION_WIDTH = 10;
constexpr int POSITION_DECIMALS = 3;

// The records' data: each line up to its LF, cut at its first CR.
std::vector<std::string_view> SplitRecords(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == '\x1a' || bytes[end - 1] == '\0')) --end;
  bytes = bytes.substr(0, end);
  std::vector<std::string_view> records;
  while (!bytes.empty()) {
    std::size_t lineEnd = bytes.find('\n');
    std::string_view line = bytes.substr(0, lineEnd);
    records.push_back(line.substr(0, line.find('\r')));
    bytes = lineEnd == std::string_view::npos ? std::string_view() : bytes.substr(lineEnd + 1);
  }
  return records;
}

// One numeric field as the program collects it: at most width characters, ended early by
// the record's end or by a comma (which it takes); blanks, TABs and leading zeros are
// dropped from the kept text.
struct CollectedField {
  int column = 0;
  std::string raw;
  std::string kept;
};

CollectedField CollectField(std::string_view record, std::size_t& at, int width) {
  CollectedField field;
  field.column = static_cast<int>(at) + 1;
  std::size_t start = at;
  for (int taken = 0; taken < width && at < record.size(); ++taken) {
    char c = record[at++];
    if (c == ',') break;
    if (c == ' ' || c == '\t') continue;
    if (c == '0' && field.kept.empty()) continue;
    field.kept.push_back(c);
  }
  field.raw = std::string(record.substr(start, at - start));
  return field;
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : records_(SplitRecords(bytes)) {}

  DescriptionReading Read() {
    if (!ReadTitle() || !ReadConstants()) return std::move(reading_);
    ReadPositions();
    return std::move(reading_);
  }

 private:
  bool Need(std::size_t record) {
    if (record < records_.size()) return true;
    reading_.failure = FieldFailure{static_cast<int>(record) + 1, 0,
                                    "line " + std::to_string(record + 1), "", END_OF_FILE_ERROR};
    return false;
  }

  void Fail(std::size_t record, const CollectedField& field, const std::string& name, int error) {
    reading_.failure =
        FieldFailure{static_cast<int>(record) + 1, field.column, name, field.raw, error};
  }

  bool ReadTitle() {
    if (!Need(0) || !Need(1)) return false;
    std::string_view line = records_[1].substr(0, DESCRIPTION_TITLE_LENGTH);
    reading_.title = std::string(line);
    reading_.title.resize(DESCRIPTION_TITLE_LENGTH, ' ');
    return true;
  }

  bool ReadConstants() {
    if (!Need(2)) return false;
    std::string_view record = records_[2];
    std::size_t at = 0;
    CollectedField count = CollectField(record, at, COUNT_WIDTH);
    recordio::IntegerConversion integer = recordio::ConvertIntegerText(count.kept);
    if (integer.error != 0) {
      Fail(2, count, "point count", integer.error);
      return false;
    }
    reading_.pointCount = integer.value;
    for (std::size_t i = 0; i < CONSTANT_COUNT; ++i) {
      CollectedField field = CollectField(record, at, CONSTANT_WIDTH);
      recordio::RealConversion real = recordio::ConvertRealText(field.kept, CONSTANT_DECIMALS, 0);
      if (real.error != 0) {
        Fail(2, field, std::string(CONSTANT_NAMES[i]), real.error);
        return false;
      }
      reading_.constants[i] = real.value;
    }
    reading_.countRead = true;
    return true;
  }

  void ReadPositions() {
    int wanted = reading_.pointCount < 1 ? 0 : reading_.pointCount;
    // With no position to read the program still consumes one record.
    if (wanted == 0) {
      Need(3);
      return;
    }
    for (int index = 0; index < wanted; ++index) {
      std::size_t record = 3 + static_cast<std::size_t>(index / POSITIONS_PER_RECORD);
      if (!Need(record)) return;
      if (index % POSITIONS_PER_RECORD == 0) at_ = 0;
      CollectedField field = CollectField(records_[record], at_, POSITION_WIDTH);
      recordio::RealConversion real = recordio::ConvertRealText(field.kept, POSITION_DECIMALS, 0);
      if (real.error != 0) {
        Fail(record, field, "position " + std::to_string(index + 1), real.error);
        return;
      }
      reading_.positions.push_back(real.value);
    }
  }

  std::vector<std::string_view> records_;
  DescriptionReading reading_;
  std::size_t at_ = 0;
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
