// How many independent samples a correlated series is worth: its autocorrelation, its
// integral time scale and the effective number of samples that a mean is taken over.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace analysis {

// ρ(k) for k = 0 .. maxLag (fewer when the series is shorter): the biased estimate, the
// mean lagged product about the series' mean over the whole series' variance. Empty when
// the series holds one value throughout.
std::vector<double> Autocorrelation(const std::vector<double>& series, std::size_t maxLag);

struct Correlation {
  double integralScale = 1.0;  // T in sample intervals
  double effectiveSamples = 0.0;
};

// T = Σ ρ(k) from k = 0 up to the lag before ρ first falls to 0 or below, so that a series
// of independent samples has T = 1. A mean of N samples then varies as one of
// N / (2T - 1) independent ones: the variance of a mean is σ²/N (1 + 2 Σ_{k≥1} ρ(k)).
// None when the series holds one value throughout.
std::optional<Correlation> EstimateCorrelation(const std::vector<double>& series);

}  // namespace analysis
