// The CSV rows of an averages file.
#include "archive/csv_export.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "archive/decimal_text.h"
#include "averages/averages_reader.h"
#include "plot/code_page_437.h"

namespace archive {
namespace {

// From the file's units to SI: mm to m, mm/s to m/s, mm.mm/s/s to m^2/s^2.
constexpr std::array<int, averages::COLUMN_COUNT> SI_SHIFT = {-3, -3, -3, -6, -6, -6};
// Significant digits, not decimals, as the g format counts them: 0.0123456789 is written
// 0.0123457.
constexpr int DERIVED_DIGITS = 6;

// An absent, infinite or NaN value gives an empty cell, so the formulas below need not check their
// results for overflow.
std::string Derived(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", DERIVED_DIGITS, *value);
  return text;
}

// tu, tv, ruv, se_u and se_v from the SI values, each empty where it is undefined.
std::array<std::string, 5> DerivedColumns(
    const std::array<std::optional<double>, averages::COLUMN_COUNT>& si) {
  using averages::U;
  using averages::UU;
  using averages::UV;
  using averages::VV;
  // The root of the variance over the mean U, for both channels: a variance of 0.04 with U = 2
  // gives 0.1. The ratio keeps the sign of U, so a negative mean gives a negative intensity.
  auto intensity = [&](std::size_t variance) -> std::optional<double> {
    if (!si[variance] || !si[U] || *si[variance] < 0.0 || *si[U] == 0.0) return std::nullopt;
    return std::sqrt(*si[variance]) / *si[U];
  };
  // A variance of 0.0512 gives sqrt(0.0512 / 512) = 0.01.
  auto standardError = [&](std::size_t variance) -> std::optional<double> {
    if (!si[variance] || *si[variance] < 0.0) return std::nullopt;
    return std::sqrt(*si[variance] / SAMPLES_PER_MEAN);
  };
  std::optional<double> correlation;
  // Both variances must be above zero here, not merely non-negative, because their product is the
  // divisor.
  if (si[UU] && si[VV] && si[UV] && *si[UU] > 0.0 && *si[VV] > 0.0) {
    correlation = *si[UV] / std::sqrt(*si[UU] * *si[VV]);
  }
  return {Derived(intensity(UU)), Derived(intensity(VV)), Derived(correlation),
          Derived(standardError(UU)), Derived(standardError(VV))};
}

}  // namespace

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string ExportHeader() { return std::string(EXPORT_COLUMNS) + "\r\n"; }

// Rows are appended to what the caller already holds, and only after the whole text has parsed, so
// a failure leaves them untouched.
bool ExportRows(const std::string& run, std::string_view averagesText, std::string& rows,
                std::string& reason) {
  averages::ParseResult parsed = averages::ParseAverages(averagesText);
  if (parsed.error) {
    reason =
        (parsed.error->lineNumber > 0 ? "line " + std::to_string(parsed.error->lineNumber) + ": "
                                      : std::string()) +
        parsed.error->message;
    return false;
  }
  std::vector<std::string_view> lines = averages::SplitLines(averagesText);
  // The index is not checked here, so this must stay after the successful parse.
  std::string_view countLine = lines[2];
  std::string frequency =
      ShiftDecimal(countLine.substr(averages::FREQUENCY_COLUMN, averages::FREQUENCY_WIDTH), 0)
          .value_or("");
  std::string common = CsvField(run) + "," + CsvField(plot::DecodeCodePage437(parsed.file.title)) +
                       "," + frequency + ",";
  for (std::size_t i = 0; i < parsed.file.rows.size(); ++i) {
    const averages::ProfileRow& row = parsed.file.rows[i];
    // Line numbers count from 1, the vector from 0.
    std::string_view line = lines[static_cast<std::size_t>(row.lineNumber - 1)];
    std::string text = common + std::to_string(i + 1);
    std::array<std::optional<double>, averages::COLUMN_COUNT> si;
    for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
      std::optional<std::string> value;
      // A field without a value leaves both its cell and its SI number empty, which in turn
      // empties the derived cells that need it.
      if (row.values[column]) {
        value = ShiftDecimal(averages::RowField(line, static_cast<averages::Column>(column)),
                             SI_SHIFT[column]);
      }
      // The number is read back from the shifted text and serves the derived columns alone; the
      // cell keeps the text itself, so no digits are lost to rounding.
      double number = 0.0;
      if (value &&
          std::from_chars(value->data(), value->data() + value->size(), number).ec == std::errc()) {
        si[column] = number;
      }
      text += "," + value.value_or("");
    }
    for (const std::string& derived : DerivedColumns(si)) text += "," + derived;
    rows += text + "\r\n";
  }
  return true;
}

}  // namespace archive
