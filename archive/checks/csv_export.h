// One tidy CSV table of the averages of many runs: one row per point, SI units, derived
// quantities beside the values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/checks/sample_scan.h"

namespace archive {

// The header line's columns, in order.
constexpr std::string_view EXPORT_COLUMNS =
    "run,title,frequency,point,y_m,u_m_s,v_m_s,uu_m2_s2,vv_m2_s2,uv_m2_s2,tu,tv,ruv,se_u_m_s,"
    "se_v_m_s,se_u_independent_m_s,se_v_independent_m_s,n_eff_u,n_eff_v,"
    "integral_scale_u_samples,integral_scale_v_samples";

// The header line's columns of --per-run, in order.
constexpr std::string_view PER_RUN_COLUMNS =
    "run,title,points,frequency,y_min_m,y_max_m,ue_m_s,delta99_m,displacement_thickness_m,"
    "momentum_thickness_m,shape_factor,max_uu_m2_s2,max_uv_m2_s2,ue_method,note";

// The samples that each mean is taken over.
constexpr double SAMPLES_PER_MEAN = SAMPLES_PER_BLOCK;

// A field of RFC 4180: quoted, with quotes doubled, when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);

// The header line, with CR LF.
std::string ExportHeader();
std::string PerRunHeader();

// The rows of one run's averages file (its whole text), each with CR LF. Values come from
// the file's own decimal text moved into SI units; asterisk fields and derived quantities
// that are undefined give empty cells. The standard errors that allow for correlated
// samples come from samples, the points' U and V samples in the order of the rows; they
// are empty for points it does not hold. False with the reason when the file is malformed.
bool ExportRows(const std::string& run, std::string_view averagesText,
                const std::vector<ChannelSamples>& samples, std::string& rows, std::string& reason);

// The one row of --per-run for a run's averages file, with CR LF: its extent and its
// boundary-layer figures, from the wall (Y = 0, U = 0) when wall is set.
bool ExportRunRow(const std::string& run, std::string_view averagesText, bool wall,
                  std::string& rows, std::string& reason);

}  // namespace archive
