// Boundary-layer figures against profiles whose answers are known in closed form.
#include "analysis/boundary_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using analysis::FindDelta99;
using analysis::FindFreeStream;
using analysis::FreeStreamMethod;
using analysis::IntegrateThicknesses;
using analysis::ProfilePoint;

constexpr double DELTA = 0.05;  // m
constexpr double UE = 12.0;     // m/s

// U = Ue (Y/δ)^(1/7) inside the layer and Ue beyond it, at `inside` equal steps up to δ
// (the wall itself not measured) and five points in the free stream.
std::vector<ProfilePoint> SeventhPowerProfile(int inside) {
  std::vector<ProfilePoint> points;
  double step = DELTA / inside;
  for (int i = 1; i <= inside + 5; ++i) {
    double y = step * i;
    points.push_back({y, y < DELTA ? UE * std::pow(y / DELTA, 1.0 / 7.0) : UE});
  }
  return points;
}

// The trapezoidal rule's error on the first step from the wall, where dU/dY has no bound
// and the error is largest: the rule's value of that step less the exact integral of
// integrand(η) dY, with η = Y/δ, from 0 to h. exactFirst is that exact integral.
double FirstStepError(double h, double (*integrand)(double), double exactFirst) {
  return h / 2.0 * (integrand(0.0) + integrand(h / DELTA)) - exactFirst;
}

double Deficit(double eta) { return 1.0 - std::pow(eta, 1.0 / 7.0); }
double Momentum(double eta) { return std::pow(eta, 1.0 / 7.0) - std::pow(eta, 2.0 / 7.0); }

// For the 1/7 law δ* = δ/8, θ = 7δ/72 and H = 9/7. The trapezoidal rule is off by several
// per cent at 40 steps, nearly all of it on the first step from the wall (an error of the
// order of h^(8/7)); with that step's error added, the values agree within 0.3%, the rest
// being the smooth part's error of the order of h^2. Halving the step shrinks the whole
// error by about 2^(8/7).
TEST(IntegralThicknesses, SeventhPowerLawGivesItsKnownValuesWithinTheTrapezoidalError) {
  const double displacement = DELTA / 8.0;
  const double momentum = 7.0 * DELTA / 72.0;
  double previousError = 0.0;
  for (int inside : {40, 80, 160}) {
    SCOPED_TRACE(inside);
    double h = DELTA / inside;
    double eta = h / DELTA;
    double displacementExpected =
        displacement + FirstStepError(h, Deficit, h - DELTA * 7.0 / 8.0 * std::pow(eta, 8.0 / 7.0));
    double momentumExpected =
        momentum + FirstStepError(h, Momentum,
                                  DELTA * (7.0 / 8.0 * std::pow(eta, 8.0 / 7.0) -
                                           7.0 / 9.0 * std::pow(eta, 9.0 / 7.0)));
    std::vector<ProfilePoint> points = SeventhPowerProfile(inside);
    analysis::IntegralThicknesses found = IntegrateThicknesses(points, UE, true);
    ASSERT_TRUE(found.shapeFactor);
    EXPECT_NEAR(found.displacement, displacementExpected, 0.003 * displacement);
    EXPECT_NEAR(found.momentum, momentumExpected, 0.003 * momentum);
    EXPECT_NEAR(*found.shapeFactor, displacementExpected / momentumExpected, 0.005 * 9.0 / 7.0);
    double error = std::abs(found.displacement - displacement);
    if (previousError > 0.0) {
      EXPECT_NEAR(previousError / error, std::pow(2.0, 8.0 / 7.0), 0.15);
    }
    previousError = error;
  }
}

TEST(IntegralThicknesses, WithoutTheWallTheIntegralsStartAtTheFirstPoint) {
  // A uniform deficit of one half between Y = 1 and Y = 3.
  std::vector<ProfilePoint> points = {{1.0, 5.0}, {3.0, 5.0}};
  analysis::IntegralThicknesses open = IntegrateThicknesses(points, 10.0, false);
  EXPECT_DOUBLE_EQ(open.displacement, 1.0);
  EXPECT_DOUBLE_EQ(open.momentum, 0.5);
  // The wall adds the triangle from Y = 0: deficits 1 and 1/2, momenta 0 and 1/4.
  analysis::IntegralThicknesses walled = IntegrateThicknesses(points, 10.0, true);
  EXPECT_DOUBLE_EQ(walled.displacement, 1.0 + 0.75);
  EXPECT_DOUBLE_EQ(walled.momentum, 0.5 + 0.125);
  EXPECT_FALSE(IntegrateThicknesses({{1.0, 10.0}, {2.0, 10.0}}, 10.0, false).shapeFactor);
}

TEST(FreeStream, PlateauOfTheOutermostPointsOrTheLargestVelocity) {
  struct Case {
    std::vector<double> u;  // at Y = 1, 2, 3, ...
    double ue;
    FreeStreamMethod method;
    std::size_t plateauPoints;
  };
  const std::vector<Case> cases = {
      // The last three differ by less than 1% between neighbours; 9.0 to 9.97 does not.
      {{5.0, 9.0, 9.97, 10.0, 10.05}, (9.97 + 10.0 + 10.05) / 3.0, FreeStreamMethod::PLATEAU, 3},
      // A slow rise by 0.8% a step: 9.88 is within 1% of its neighbour but not of 10.04.
      {{8.0, 9.80, 9.88, 9.96, 10.04}, 10.0, FreeStreamMethod::PLATEAU, 2},
      // Still rising at the edge of the traverse: the largest U, wherever it lies.
      {{5.0, 8.0, 11.0, 10.0}, 11.0, FreeStreamMethod::LARGEST, 0},
      {{3.0, 10.0, 10.2}, 10.2, FreeStreamMethod::LARGEST, 0},
      {{7.0}, 7.0, FreeStreamMethod::LARGEST, 0},
      // Exactly the tolerance apart is no longer a plateau.
      {{50.0, 99.0, 100.0}, 100.0, FreeStreamMethod::LARGEST, 0},
      // Reversed flow throughout: still the largest U.
      {{-3.0, -1.0}, -1.0, FreeStreamMethod::LARGEST, 0},
  };
  for (const Case& c : cases) {
    std::vector<ProfilePoint> points;
    for (std::size_t i = 0; i < c.u.size(); ++i) {
      points.push_back({static_cast<double>(i + 1), c.u[i]});
    }
    analysis::FreeStream found = FindFreeStream(points);
    SCOPED_TRACE(c.ue);
    EXPECT_NEAR(found.ue, c.ue, 1e-12);
    EXPECT_EQ(found.method, c.method);
    EXPECT_EQ(found.plateauPoints, c.plateauPoints);
  }
}

// Points of one Y keep the order in which they were measured.
TEST(SortedByY, KeepsTheOrderOfPointsAtOneY) {
  std::vector<ProfilePoint> points;
  for (int i = 0; i < 100; ++i) points.push_back({static_cast<double>((i * 7) % 3), i * 1.0});
  std::vector<ProfilePoint> sorted = analysis::SortedByY(points);
  ASSERT_EQ(sorted.size(), points.size());
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    EXPECT_TRUE(sorted[i - 1].y < sorted[i].y ||
                (sorted[i - 1].y == sorted[i].y && sorted[i - 1].u < sorted[i].u))
        << i;
  }
}

TEST(Delta99, InterpolatedBetweenTheBracketingPointsOrAReasonWhyNot) {
  struct Case {
    std::vector<double> u;  // at Y = 1, 2, 3, ...
    bool wall;
    double delta99;  // 0: none
    const char* note;
  };
  const std::vector<Case> cases = {
      // 9.9 lies a fifth of the way from 9.5 to 11.5, between Y = 2 and 3.
      {{5.0, 9.5, 11.5, 10.0}, true, 2.2, ""},
      // Only the wall is below: between Y = 0 and 1.
      {{10.0, 10.0}, true, 0.99, ""},
      {{10.0, 10.0}, false, 0.0, "the first point is already at 0.99 Ue; nothing brackets it"},
      {{2.0, 4.0, 6.0}, true, 0.0, "the profile does not reach 0.99 Ue"},
      // Reaching 0.99 Ue exactly is reaching it.
      {{5.0, analysis::EDGE_SHARE * 10.0, 10.0}, true, 2.0, ""},
      {{analysis::EDGE_SHARE * 10.0, 10.0},
       false,
       0.0,
       "the first point is already at 0.99 Ue; nothing brackets it"},
      {{5.0, 10.0, 6.0, 10.0},
       true,
       0.0,
       "U rises through 0.99 Ue 2 times; the profile is not monotonic enough to bracket it"},
  };
  for (const Case& c : cases) {
    std::vector<ProfilePoint> points;
    for (std::size_t i = 0; i < c.u.size(); ++i) {
      points.push_back({static_cast<double>(i + 1), c.u[i]});
    }
    SCOPED_TRACE(c.note);
    analysis::EdgeThickness found = FindDelta99(points, 10.0, c.wall);
    if (c.delta99 > 0.0) {
      ASSERT_TRUE(found.delta99);
      EXPECT_NEAR(*found.delta99, c.delta99, 1e-12);
    } else {
      EXPECT_FALSE(found.delta99);
    }
    EXPECT_EQ(found.note, c.note);
  }
  EXPECT_EQ(FindDelta99({{1.0, -1.0}}, 0.0, true).note, "Ue is not above 0");
}

// On the 1/7 law δ99 = 0.99^7 δ, found by linear interpolation within one step.
TEST(Delta99, SeventhPowerLawGivesItsKnownThickness) {
  std::vector<ProfilePoint> points = SeventhPowerProfile(40);
  analysis::FreeStream stream = FindFreeStream(points);
  EXPECT_EQ(stream.method, FreeStreamMethod::PLATEAU);
  // The plateau takes in the layer's last points within 1% of Ue: its mean is a little low.
  EXPECT_NEAR(stream.ue, UE, 0.002 * UE);
  analysis::EdgeThickness edge = FindDelta99(points, stream.ue, true);
  ASSERT_TRUE(edge.delta99) << edge.note;
  EXPECT_NEAR(*edge.delta99, std::pow(0.99, 7.0) * DELTA, DELTA / 40.0);
}

}  // namespace
