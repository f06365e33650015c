// The contents of an averages (.TAV) file as the plotter sees them: the shared reader's.
#pragma once

#include "averages/averages_reader.h"

namespace plot {

using averages::AveragesFile;
using averages::Column;
using averages::COLUMN_COUNT;
using averages::COLUMN_NAMES;
using averages::ParseAverages;
using averages::ParseError;
using averages::ParseResult;
using averages::ProfileRow;
using averages::U;
using averages::UU;
using averages::UV;
using averages::V;
using averages::VV;
using averages::Y;

}  // namespace plot
