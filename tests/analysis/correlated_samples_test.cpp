// The integral scale and the effective number of samples of series whose correlation is
// known: first-order autoregressive ones, x(t) = φ x(t-1) + e(t) with independent e.
#include "analysis/correlated_samples.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<double> FirstOrderAutoregressive(double phi, std::size_t n, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> series;
  double x = noise(generator) / std::sqrt(1.0 - phi * phi);  // started in its steady state
  for (std::size_t i = 0; i < n; ++i) {
    series.push_back(x);
    x = phi * x + noise(generator);
  }
  return series;
}

// Theory: ρ(k) = φ^k, so T = Σ φ^k = 1/(1-φ) and N_eff = N (1-φ)/(1+φ). On 200,000 samples
// the estimates fall within 5% of both.
TEST(Correlation, FirstOrderAutoregressiveSeriesGivesTheScaleAndCountOfTheory) {
  constexpr std::size_t N = 200000;
  for (double phi : {0.0, 0.5, 0.8, 0.9}) {
    SCOPED_TRACE(phi);
    std::optional<analysis::Correlation> found =
        analysis::EstimateCorrelation(FirstOrderAutoregressive(phi, N, 21));
    ASSERT_TRUE(found);
    double scale = 1.0 / (1.0 - phi);
    double effective = static_cast<double>(N) * (1.0 - phi) / (1.0 + phi);
    EXPECT_NEAR(found->integralScale, scale, 0.05 * scale);
    EXPECT_NEAR(found->effectiveSamples, effective, 0.05 * effective);
  }
}

// A point's block is 512 samples: one block's estimate scatters, but over 200 blocks the
// mean scale of φ = 0.5 lies within 10% of 2, and the blocks of independent samples keep
// nearly all of their 512.
TEST(Correlation, BlocksOfAPointsLengthAgreeOnAverage) {
  double scales = 0.0;
  double independent = 0.0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    scales +=
        analysis::EstimateCorrelation(FirstOrderAutoregressive(0.5, 512, seed))->integralScale;
    independent += analysis::EstimateCorrelation(FirstOrderAutoregressive(0.0, 512, seed + 1000))
                       ->effectiveSamples;
  }
  EXPECT_NEAR(scales / 200.0, 2.0, 0.2);
  EXPECT_GT(independent / 200.0, 0.9 * 512.0);
}

TEST(Correlation, ConstantOrDriftingSeries) {
  EXPECT_FALSE(analysis::EstimateCorrelation(std::vector<double>(512, 7.0)));
  EXPECT_FALSE(analysis::EstimateCorrelation({}));
  // A steady drift is correlated at every lag it is measured at: worth a single sample.
  std::vector<double> ramp;
  for (int i = 0; i < 512; ++i) ramp.push_back(i);
  std::optional<analysis::Correlation> drift = analysis::EstimateCorrelation(ramp);
  ASSERT_TRUE(drift);
  EXPECT_GT(drift->integralScale, 50.0);
  EXPECT_LT(drift->effectiveSamples, 6.0);
  // ρ(0) = 1, ρ(1) = -1 for a series that alternates: the sum stops at once.
  std::vector<double> alternating;
  for (int i = 0; i < 512; ++i) alternating.push_back(i % 2 == 0 ? 1.0 : -1.0);
  EXPECT_DOUBLE_EQ(analysis::EstimateCorrelation(alternating)->integralScale, 1.0);
  EXPECT_DOUBLE_EQ(analysis::EstimateCorrelation(alternating)->effectiveSamples, 512.0);
  // ρ(1) = 0 exactly ends the sum, though ρ(2) = 1/4 follows.
  std::optional<analysis::Correlation> uncorrelated =
      analysis::EstimateCorrelation({0.0, 1.0, 0.0, 1.0, 2.0, 1.0, 2.0});
  ASSERT_TRUE(uncorrelated);
  EXPECT_DOUBLE_EQ(uncorrelated->integralScale, 1.0);
}

TEST(Correlation, AutocorrelationOfAKnownSeries) {
  // 1, 2, 3, 4 about the mean 2.5: -1.5 -0.5 0.5 1.5, sum of squares 5.
  std::vector<double> rho = analysis::Autocorrelation({1.0, 2.0, 3.0, 4.0}, 10);
  ASSERT_EQ(rho.size(), 4u);
  EXPECT_DOUBLE_EQ(rho[0], 1.0);
  EXPECT_DOUBLE_EQ(rho[1], (0.75 - 0.25 + 0.75) / 5.0);
  EXPECT_DOUBLE_EQ(rho[2], (-0.75 - 0.75) / 5.0);
  EXPECT_DOUBLE_EQ(rho[3], -2.25 / 5.0);
}

}  // namespace
