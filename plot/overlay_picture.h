// The picture of several runs in the same panels, told apart by colour, marker and line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/averages_file.h"
#include "plot/profile_picture.h"

namespace plot {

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
