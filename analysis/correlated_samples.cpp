// Autocorrelation, integral scale and effective sample count of a series.
#include "analysis/correlated_samples.h"

#include <algorithm>

namespace analysis {
namespace {

// The series about its mean, and the sum of its squares.
struct Centred {
  std::vector<double> values;
  double sumOfSquares = 0.0;
};

Centred Centre(const std::vector<double>& series) {
  Centred centred;
  double mean = 0.0;
  for (double x : series) mean += x;
  mean /= static_cast<double>(series.size());
  for (double x : series) {
    centred.values.push_back(x - mean);
    centred.sumOfSquares += (x - mean) * (x - mean);
  }
  return centred;
}

double AtLag(const Centred& centred, std::size_t k) {
  double sum = 0.0;
  const std::vector<double>& x = centred.values;
  for (std::size_t i = 0; i + k < x.size(); ++i) sum += x[i] * x[i + k];
  return sum / centred.sumOfSquares;
}

}  // namespace

std::vector<double> Autocorrelation(const std::vector<double>& series, std::size_t maxLag) {
  if (series.empty()) return {};
  Centred centred = Centre(series);
  if (!(centred.sumOfSquares > 0.0)) return {};
  std::vector<double> rho;
  for (std::size_t k = 0; k <= std::min(maxLag, series.size() - 1); ++k) {
    rho.push_back(AtLag(centred, k));
  }
  return rho;
}

std::optional<Correlation> EstimateCorrelation(const std::vector<double>& series) {
  if (series.empty()) return std::nullopt;
  Centred centred = Centre(series);
  if (!(centred.sumOfSquares > 0.0)) return std::nullopt;
  // Lags are taken one at a time: the sum stops at the first crossing, usually early.
  Correlation correlation;
  correlation.integralScale = 0.0;
  for (std::size_t k = 0; k < series.size(); ++k) {
    double r = AtLag(centred, k);
    if (r <= 0.0) break;
    correlation.integralScale += r;
  }
  double n = static_cast<double>(series.size());
  // A slow drift makes T of the order of the whole series: still at least one sample.
  correlation.effectiveSamples = std::max(1.0, n / (2.0 * correlation.integralScale - 1.0));
  return correlation;
}

}  // namespace analysis
