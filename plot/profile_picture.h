// The plot's pictures: the profiles of one averages file (title and three panels), and
// those of several runs in the same panels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/averages_file.h"

namespace plot {

constexpr int PICTURE_WIDTH = 1280;
constexpr int PICTURE_HEIGHT = 600;

struct PictureOptions {
  // Y on a logarithmic axis, as the region near the wall is usually looked at; points at
  // Y <= 0 cannot stand on it and are left out.
  bool logarithmicY = false;
  // U/Ue against Y/δ99 (and V, the moments by Ue and Ue²), so that runs of other speeds
  // and thicknesses fall on one curve.
  bool normalized = false;
};

// What keeps points and values out of the picture: fields of asterisks (whole points
// without a position, and single values of points that are drawn) and, on a logarithmic
// axis, positions at or below zero.
struct LeftOut {
  int points = 0;
  int values = 0;
  int pointsNotAboveZero = 0;
};
LeftOut CountLeftOut(const AveragesFile& file, const PictureOptions& options);

// Whether a row's point can stand on the Y axis.
bool IsPlottable(const ProfileRow& row, const PictureOptions& options);

// Whether at least one point has a position to plot it at.
bool HasPlottablePoint(const AveragesFile& file, const PictureOptions& options);

// A standalone SVG document: U against Y in the left panel, V against Y in the middle one
// (V is often a thousandth of U, so it gets an axis of its own), the three moments
// against Y in the right one. Velocities are shown in m/s, moments in m^2/s^2, Y in mm.
std::string RenderProfilePicture(const AveragesFile& file, const PictureOptions& options = {});

// --- Several runs in one picture ----------------------------------------------------

struct PlottedRun {
  std::string name;  // bytes; the legend shows them as UTF-8, other bytes replaced
  const AveragesFile* file = nullptr;
};

// What a normalized picture divides by, in the file's units (mm/s and mm).
struct Normalization {
  double ue = 0.0;
  double delta99 = 0.0;
};

// Ue and δ99 of a run's U profile, the wall included; nothing, with the reason, when the
// profile gives no δ99.
std::optional<Normalization> NormalizationOf(const AveragesFile& file, std::string& reason);

// The colour of the run-th run (from 0): a palette that stays distinguishable with the
// common colour-vision deficiencies.
const char* RunColour(std::size_t run);

// A standalone SVG document: U, V, u'u', v'v' and u'v' against Y in five panels, one curve
// per run in each, and a legend with each run's name and title. With options.normalized
// the runs without a normalization are left out. Every run needs a plottable point.
std::string RenderOverlayPicture(const std::vector<PlottedRun>& runs,
                                 const PictureOptions& options = {});

}  // namespace plot
