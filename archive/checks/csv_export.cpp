// The CSV rows of an averages file.
#include "archive/checks/csv_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "analysis/boundary_layer.h"
#include "analysis/correlated_samples.h"
#include "archive/checks/decimal_text.h"
#include "averages/averages_reader.h"
#include "runfiles/code_page_437.h"
#include "runfiles/line_text.h"

namespace archive {
namespace {

// From the file's units to SI: mm to m, mm/s to m/s, mm.mm/s/s to m^2/s^2.
constexpr std::array<int, averages::COLUMN_COUNT> SI_SHIFT = {-3, -3, -3, -6, -6, -6};
// These are significant digits, not decimals: 0.0123456789 becomes 0.0123457. Values that
// ExportRows copies from the file do not pass through here and keep all their digits.
constexpr int DERIVED_DIGITS = 6;

// No value, NaN and infinity all give an empty cell, so the formulas below can pass on an
// undefined result without a test of their own.
std::string Derived(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", DERIVED_DIGITS, *value);
  return text;
}

std::optional<analysis::Correlation> CorrelationOf(const std::vector<std::int32_t>& block) {
  return analysis::EstimateCorrelation(std::vector<double>(block.begin(), block.end()));
}

// tu, tv, ruv, the standard errors (correlated, then independent), the effective sample
// counts and the integral scales, each empty where it is undefined.
std::array<std::string, 11> DerivedColumns(
    const std::array<std::optional<double>, averages::COLUMN_COUNT>& si,
    const ChannelSamples* samples) {
  using averages::U;
  using averages::UU;
  using averages::UV;
  using averages::VV;
  // Both intensities divide by U, also the one of v, and are fractions: a variance of 0.04 at U =
  // 10 gives 0.2 / 10 = 0.02. The sign of U is kept.
  auto intensity = [&](std::size_t variance) -> std::optional<double> {
    if (!si[variance] || !si[U] || *si[variance] < 0.0 || *si[U] == 0.0) return std::nullopt;
    return std::sqrt(*si[variance]) / *si[U];
  };
  // NaN stands for an unknown count: it gives an empty cell.
  auto standardError = [&](std::size_t variance, double samplesWorth) -> std::optional<double> {
    // A variance of 0.04 over 400 samples gives sqrt(0.0001) = 0.01.
    if (!si[variance] || *si[variance] < 0.0) return std::nullopt;
    return std::sqrt(*si[variance] / samplesWorth);
  };
  std::optional<double> correlation;
  // Both variances stand in the divisor, so they must be above zero, not just present. With uu =
  // 0.01, vv = 0.0036 and uv = -0.003 the result is -0.003 / 0.006 = -0.5.
  if (si[UU] && si[VV] && si[UV] && *si[UU] > 0.0 && *si[VV] > 0.0) {
    correlation = *si[UV] / std::sqrt(*si[UU] * *si[VV]);
  }
  // Without samples both stay empty, which empties the correlated errors, counts and scales but
  // leaves the independent errors, as those need only the variances.
  std::optional<analysis::Correlation> u = samples ? CorrelationOf(samples->u) : std::nullopt;
  std::optional<analysis::Correlation> v = samples ? CorrelationOf(samples->v) : std::nullopt;
  const double unknown = std::numeric_limits<double>::quiet_NaN();
  double nu = u ? u->effectiveSamples : unknown;
  double nv = v ? v->effectiveSamples : unknown;
  // The order must match EXPORT_COLUMNS from "tu" onwards; nothing else ties a cell to its
  // heading.
  return {Derived(intensity(UU)),
          Derived(intensity(VV)),
          Derived(correlation),
          Derived(standardError(UU, nu)),
          Derived(standardError(VV, nv)),
          Derived(standardError(UU, SAMPLES_PER_MEAN)),
          Derived(standardError(VV, SAMPLES_PER_MEAN)),
          Derived(nu),
          Derived(nv),
          Derived(u ? u->integralScale : unknown),
          Derived(v ? v->integralScale : unknown)};
}

}  // namespace

// A field of the table, always valid UTF-8: a byte of a name that is not UTF-8 becomes
// U+FFFD.
std::string CsvField(std::string_view bytes) {
  // Converting comes first, so the search and the quoting see the text that is really written. A
  // field such as 3" pipe comes out as "3"" pipe".
  std::string text = runfiles::ValidUtf8(bytes);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string ExportHeader() { return std::string(EXPORT_COLUMNS) + "\r\n"; }
std::string PerRunHeader() { return std::string(PER_RUN_COLUMNS) + "\r\n"; }

namespace {

// The reason names a line only when the parser gives a positive number. Callers may use
// parsed.file only after true.
bool Parsed(std::string_view averagesText, averages::ParseResult& parsed, std::string& reason) {
  parsed = averages::ParseAverages(averagesText);
  if (!parsed.error) return true;
  reason = (parsed.error->lineNumber > 0 ? "line " + std::to_string(parsed.error->lineNumber) + ": "
                                         : std::string()) +
           parsed.error->message;
  return false;
}

// The frequency as the file's own digits.
std::string FrequencyText(std::string_view averagesText) {
  // Both callers parse the text successfully before this, because the index does not check that a
  // third line exists.
  std::string_view countLine = averages::SplitLines(averagesText)[2];
  // A shift of 0 only tidies the text: blanks go and ".500" becomes "0.500". Asterisks are no
  // number and give an empty cell.
  return ShiftDecimal(countLine.substr(averages::FREQUENCY_COLUMN, averages::FREQUENCY_WIDTH), 0)
      .value_or("");
}

}  // namespace

// The row is built apart and appended at the very end, so a malformed file leaves rows as it was.
bool ExportRunRow(const std::string& run, std::string_view averagesText, bool wall,
                  std::string& rows, std::string& reason) {
  averages::ParseResult parsed;
  if (!Parsed(averagesText, parsed, reason)) return false;
  using averages::U;
  using averages::UU;
  using averages::UV;
  using averages::Y;
  // These start empty rather than at 0, so the first value shown becomes the first extreme and a
  // column of asterisks yields an empty cell.
  std::optional<double> yMin, yMax, maxUu, maxUv;
  std::vector<analysis::ProfilePoint> points;
  for (const averages::ProfileRow& row : parsed.file.rows) {
    const auto& v = row.values;
    if (v[Y]) {
      yMin = std::min(yMin.value_or(*v[Y]), *v[Y]);
      yMax = std::max(yMax.value_or(*v[Y]), *v[Y]);
      // The extent needs only Y, but a profile point needs U as well, so yMin and yMax can cover
      // rows that the boundary-layer figures leave out.
      if (v[U]) points.push_back({*v[Y], *v[U]});
    }
    if (v[UU]) maxUu = std::max(maxUu.value_or(*v[UU]), *v[UU]);
    // The shear stress of largest magnitude, with its sign: in a boundary layer u'v' is
    // negative, and its largest value would be the one nearest zero.
    if (v[UV] && (!maxUv || std::abs(*v[UV]) > std::abs(*maxUv))) maxUv = *v[UV];
  }
  auto si = [](std::optional<double> value, double factor) -> std::optional<double> {
    if (!value) return std::nullopt;
    return *value * factor;
  };
  std::optional<double> ue, delta99, displacement, momentum, shape;
  std::string method;
  std::string note;
  if (points.empty()) {
    note = "no point with both Y and U";
  } else {
    // The rows may come in any order of Y, so they are sorted before the profile is searched and
    // integrated.
    points = analysis::SortedByY(std::move(points));
    analysis::FreeStream stream = analysis::FindFreeStream(points);
    ue = stream.ue;
    method = stream.method == analysis::FreeStreamMethod::PLATEAU ? "plateau" : "largest";
    analysis::EdgeThickness edge = analysis::FindDelta99(points, stream.ue, wall);
    delta99 = edge.delta99;
    note = edge.note;
    // The thicknesses are integrals of U / ue, which mean nothing for a free stream at or below
    // zero; their cells then stay empty.
    if (stream.ue > 0.0) {
      analysis::IntegralThicknesses integrals =
          analysis::IntegrateThicknesses(points, stream.ue, wall);
      displacement = integrals.displacement;
      momentum = integrals.momentum;
      shape = integrals.shapeFactor;
    }
  }
  std::string row = CsvField(run) + "," + CsvField(runfiles::DecodeCodePage437(parsed.file.title)) +
                    "," + std::to_string(parsed.file.rows.size()) + "," +
                    FrequencyText(averagesText);
  // The order follows PER_RUN_COLUMNS. Everything was computed in the file's units and is scaled
  // only here: 2500000 mm.mm/s/s becomes 2.5. The shape factor is a ratio and takes no scale.
  for (std::optional<double> value :
       {si(yMin, 1e-3), si(yMax, 1e-3), si(ue, 1e-3), si(delta99, 1e-3), si(displacement, 1e-3),
        si(momentum, 1e-3), shape, si(maxUu, 1e-6), si(maxUv, 1e-6)}) {
    row += "," + Derived(value);
  }
  rows += row + "," + method + "," + CsvField(note) + "\r\n";
  return true;
}

bool ExportRows(const std::string& run, std::string_view averagesText,
                const std::vector<ChannelSamples>& samples, std::string& rows,
                std::string& reason) {
  averages::ParseResult parsed;
  if (!Parsed(averagesText, parsed, reason)) return false;
  std::vector<std::string_view> lines = averages::SplitLines(averagesText);
  std::string frequency = FrequencyText(averagesText);
  std::string common = CsvField(run) + "," +
                       CsvField(runfiles::DecodeCodePage437(parsed.file.title)) + "," + frequency +
                       ",";
  for (std::size_t i = 0; i < parsed.file.rows.size(); ++i) {
    const averages::ProfileRow& row = parsed.file.rows[i];
    // Line numbers count from 1, the split lines from 0.
    std::string_view line = lines[static_cast<std::size_t>(row.lineNumber - 1)];
    std::string text = common + std::to_string(i + 1);
    std::array<std::optional<double>, averages::COLUMN_COUNT> si;
    for (std::size_t column = 0; column < averages::COLUMN_COUNT; ++column) {
      std::optional<std::string> value;
      if (row.values[column]) {
        // The digits come from the line itself, not from the parsed binary value: "12345.678" mm/s
        // becomes "12.345678" m/s with nothing rounded.
        value = ShiftDecimal(averages::RowField(line, static_cast<averages::Column>(column)),
                             SI_SHIFT[column]);
      }
      // The derived cells are computed from the same text that the row shows. ShiftDecimal leaves
      // no blanks or plus sign, which from_chars would refuse.
      double number = 0.0;
      if (value &&
          std::from_chars(value->data(), value->data() + value->size(), number).ec == std::errc()) {
        si[column] = number;
      }
      text += "," + value.value_or("");
    }
    // Samples belong to rows by position alone, so a list shorter than the table leaves the later
    // points without correlated figures.
    const ChannelSamples* pointSamples = i < samples.size() ? &samples[i] : nullptr;
    for (const std::string& derived : DerivedColumns(si, pointSamples)) text += "," + derived;
    rows += text + "\r\n";
  }
  return true;
}

}  // namespace archive
