// The table of run-time error numbers and their texts.
#include "recordio/error_texts.h"

#include <utility>

namespace recordio {

namespace {

// Translates run-time error numbers and arithmetic fault numbers into fixed texts, the first
// through this table and the second through a switch. The two numberings are separate, and a
// number without a text gives an empty view in both. The views refer to string literals, so they
// stay valid for the whole run and callers need not copy them.
constexpr std::pair<int, std::string_view> RUN_TIME_ERRORS[] = {
    {6100, "INTEGER overflow on input"},
    {6101, "invalid INTEGER"},
    {6102, "REAL indefinite ( uninitialized or previous error )"},
    {6103, "invalid REAL"},
    {6104, "REAL math overflow"},
    {6200, "formatted I/O not consistent with OPEN options"},
    {6202, "terminal I/O not consistent with OPEN options"},
    {6204, "unformatted I/O not consistent with OPEN options"},
    {6205, "character field expected for CHARACTER item"},
    {6206, "real field expected for REAL item"},
    {6207, "integer field expected for INTEGER item"},
    {6302, "multiple radix specifiers"},
    {6303, "illegal radix specifier"},
    {6314, "illegal unit number"},
    {6315, "illegal RECL value"},
    {6405, "external I/O illegal beyond end of file"},
    {6407, "terminal buffer overflow"},
    {6412, "SHARE not installed"},
    {6413, "file already connected to a different unit"},
    {6414, "access not allowed"},
    {6415, "file already exists"},
    {6416, "file not found"},
    {6417, "too many open files"},
    {6418, "too many units connected"},
    {6421, "file read-only or locked against writing"},
    {6422, "no space left on device"},
    {6500, "file not open for reading or file locked"},
    {6501, "end of file encountered"},
    {6508, "too many bytes read from unformatted record"},
    {6509, "literal not allowed in a format used for reading"},
    {6700, "heap space limit exceeded"},
};

}  // namespace

std::string_view RunTimeErrorText(int number) {
  // A linear search that returns the first match: the table need not be sorted, but a second entry
  // with the same number would never be reached.
  for (const auto& [known, text] : RUN_TIME_ERRORS) {
    if (known == number) return text;
  }
  return {};
}

std::string_view ArithmeticFaultText(int faultNumber) {
  // Only 1, 3 and 4 have a text; 2, for example, takes the default.
  switch (faultNumber) {
    case 1:
      return "invalid";
    case 3:
      return "divide by 0";
    case 4:
      return "overflow";
    default:
      return {};
  }
}

}  // namespace recordio
