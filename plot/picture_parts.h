// Parts that the pictures of one run and of several share: the rows in order of Y, their
// curves, the axes that hold them and the size of a title.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plot/averages_file.h"
#include "plot/axis_scale.h"
#include "plot/panel_svg.h"
#include "plot/profile_picture.h"

namespace plot {

// From the file's units to the picture's: mm/s to m/s, mm^2/s^2 to m^2/s^2.
constexpr double MM_PER_S_TO_M_PER_S = 1e-3;
constexpr double MM2_PER_S2_TO_M2_PER_S2 = 1e-6;

// Rows with a position, in order of increasing Y, so that each curve runs along the
// traverse even when the traverse went back and forth.
std::vector<const ProfileRow*> RowsByPosition(const AveragesFile& file,
                                              const PictureOptions& options);

// The curve of one column: values times xFactor against Y times yFactor; a missing value
// splits it. The series' texts and style are given, its segments filled.
SeriesData MakeSeries(SeriesData series, const std::vector<const ProfileRow*>& rows, Column column,
                      double xFactor, double yFactor = 1.0);

// The horizontal range of the series; it always takes in zero, as a profile is read
// against it.
AxisScale ScaleOfSeries(const std::vector<SeriesData>& series);

// The vertical range over [low, high], logarithmic when asked and possible.
AxisScale ScaleOfPositions(double low, double high, const PictureOptions& options);

// A font size at which the title fits the picture's width.
double TitleFontSize(std::string_view title);

// A picture's SVG document up to its panels: the XML declaration, the svg element of the
// picture's width and the given height on a white ground, the title (the document's, and
// its heading in bold at titleSize, its spaces kept when keepSpaces) and the subtitle
// below. Title and subtitle are XML text already.
std::string PictureStartSvg(int height, const std::string& title, const std::string& titleSize,
                            bool keepSpaces, const std::string& subtitle);

}  // namespace plot
