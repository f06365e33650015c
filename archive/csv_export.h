// One tidy CSV table of the averages of many runs: one row per point, SI units, derived
// quantities beside the values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace archive {

// The header line's columns, in order.
constexpr std::string_view EXPORT_COLUMNS =
    "run,title,frequency,point,y_m,u_m_s,v_m_s,uu_m2_s2,vv_m2_s2,uv_m2_s2,tu,tv,ruv,se_u_m_s,"
    "se_v_m_s";

// The samples that each mean is taken over.
constexpr double SAMPLES_PER_MEAN = 512.0;

// A field of RFC 4180: quoted, with quotes doubled, when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);

// The header line, with CR LF.
std::string ExportHeader();

// The rows of one run's averages file (its whole text), each with CR LF. Values come from
// the file's own decimal text moved into SI units; asterisk fields and derived quantities
// that are undefined give empty cells. False with the reason when the file is malformed.
bool ExportRows(const std::string& run, std::string_view averagesText, std::string& rows,
                std::string& reason);

}  // namespace archive
