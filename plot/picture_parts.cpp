// The parts shared by the pictures: rows in order, curves, axes and title sizes.
#include "plot/picture_parts.h"

#include <algorithm>
#include <optional>

#include "plot/svg_text.h"

namespace plot {
namespace {

// Turns the rows of an averages file into what a panel draws, and opens the SVG document that
// holds the panels. RowsByPosition filters and sorts the rows, MakeSeries turns one column of them
// into curve segments, and ScaleOfSeries derives the horizontal axis from the finished segments,
// so it works in the picture's units. MakeSeries reads each row's Y unchecked and therefore needs
// rows that passed the filter. The functions share no state.
constexpr double TITLE_FONT_SIZE = 18.0;
constexpr double TITLE_MIN_FONT_SIZE = 10.0;
// The title is centred, so this leaves 20 pixels on either side: 1280 - 40 = 1240.
constexpr double TITLE_ROOM = PICTURE_WIDTH - 40.0;

// A generous width of the title in bold sans-serif, in ems: the picture cannot measure
// text, so the size is chosen on the wide side to keep even 80 capitals inside it.
double TitleWidthInEms(std::string_view title) {
  double width = 0.0;
  // Widths are added per byte, so a UTF-8 character of several bytes counts 0.8 for each of them.
  for (char c : title) {
    // Tested before the letter ranges below, which would otherwise take these four as ordinary
    // letters.
    if (c == 'M' || c == 'W' || c == 'm' || c == 'w') {
      width += 1.1;
    } else if (c >= 'A' && c <= 'Z') {
      width += 0.84;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      width += 0.72;
    } else if (c == ' ') {
      width += 0.36;
    } else {
      width += 0.8;  // punctuation, and the replacement sign of unknown bytes
    }
  }
  return width;
}

}  // namespace

double TitleFontSize(std::string_view title) {
  // The lower bound of 1 em keeps an empty title from dividing by zero. 80 times "W" is 88 ems and
  // gives 1240 / 88 = 14.1; beyond 124 ems the minimum size holds.
  double fitting = TITLE_ROOM / std::max(TitleWidthInEms(title), 1.0);
  return std::clamp(fitting, TITLE_MIN_FONT_SIZE, TITLE_FONT_SIZE);
}

// The pointers lead into file.rows, so the file must outlive the result and its rows must not move
// meanwhile.
std::vector<const ProfileRow*> RowsByPosition(const AveragesFile& file,
                                              const PictureOptions& options) {
  std::vector<const ProfileRow*> rows;
  for (const ProfileRow& row : file.rows) {
    if (IsPlottable(row, options)) rows.push_back(&row);
  }
  // Stable, so that rows at the same Y keep their order in the file. The filter above guarantees
  // the Y that the comparison dereferences.
  std::stable_sort(rows.begin(), rows.end(), [](const ProfileRow* a, const ProfileRow* b) {
    return *a->values[Y] < *b->values[Y];
  });
  return rows;
}

SeriesData MakeSeries(SeriesData series, const std::vector<const ProfileRow*>& rows, Column column,
                      double xFactor, double yFactor) {
  // Whether the last segment may still grow. Values 1, 2, missing, 3 give the segments {1, 2} and
  // {3}; missing values at the start or in a row leave no empty segment.
  bool open = false;
  for (const ProfileRow* row : rows) {
    const std::optional<double>& value = row->values[column];
    if (!value) {
      open = false;
      continue;
    }
    if (!open) series.segments.emplace_back();
    series.segments.back().push_back(DataPoint{*value * xFactor, *row->values[Y] * yFactor});
    open = true;
  }
  return series;
}

AxisScale ScaleOfSeries(const std::vector<SeriesData>& series) {
  // Starting both ends at zero puts zero in the range: points from 3 to 12 give 0 to 12. Without
  // points the range is 0 to 0.
  double low = 0.0;
  double high = 0.0;
  for (const SeriesData& s : series) {
    for (const std::vector<DataPoint>& segment : s.segments) {
      for (const DataPoint& point : segment) {
        low = std::min(low, point.x);
        high = std::max(high, point.x);
      }
    }
  }
  return ChooseAxisScale(low, high);
}

AxisScale ScaleOfPositions(double low, double high, const PictureOptions& options) {
  // A logarithm needs a positive lower end; otherwise the axis is linear even when a logarithmic
  // one was asked for.
  if (options.logarithmicY && low > 0.0) return ChooseLogAxisScale(low, high);
  return ChooseAxisScale(low, high);
}

// Leaves the svg element open: the caller appends its panels and then the closing tag. The texts
// go in as they are, so they must be escaped beforehand.
std::string PictureStartSvg(int height, const std::string& title, const std::string& titleSize,
                            bool keepSpaces, const std::string& subtitle) {
  std::string width = std::to_string(PICTURE_WIDTH);
  std::string tall = std::to_string(height);
  std::string middle = FormatCoordinate(PICTURE_WIDTH / 2.0);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + tall +
         "\" viewBox=\"0 0 " + width + " " + tall +
         "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
  svg += "<title>" + title + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text id=\"title\" x=\"" + middle + "\" y=\"34\" text-anchor=\"middle\" font-size=\"" +
         titleSize + "\" font-weight=\"bold\" fill=\"#111111\"" +
         (keepSpaces ? " xml:space=\"preserve\"" : "") + ">" + title + "</text>\n";
  svg += "<text id=\"subtitle\" x=\"" + middle +
         "\" y=\"58\" text-anchor=\"middle\" font-size=\"13\" fill=\"#555555\">" + subtitle +
         "</text>\n";
  return svg;
}

}  // namespace plot
