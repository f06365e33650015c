// Boundary-layer figures of one measured velocity profile: the free-stream velocity, the
// 99% thickness and the integral thicknesses.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace analysis {

struct ProfilePoint {
  double y = 0.0;  // distance from the wall
  double u = 0.0;  // mean velocity along the wall
};

// Neighbours of the free stream differ by less than this share of U.
constexpr double PLATEAU_TOLERANCE = 0.01;
constexpr double EDGE_SHARE = 0.99;

enum class FreeStreamMethod { PLATEAU, LARGEST };

struct FreeStream {
  double ue = 0.0;
  FreeStreamMethod method = FreeStreamMethod::LARGEST;
  std::size_t plateauPoints = 0;  // the outermost points averaged, with PLATEAU
};

// The points in order of increasing Y (a traverse may have gone back and forth).
std::vector<ProfilePoint> SortedByY(std::vector<ProfilePoint> points);

// Ue: the mean U of the outermost points (at least two) in which U changes by less than
// PLATEAU_TOLERANCE between neighbours and stays within it of the outermost U; the largest
// U when the two outermost points already differ by more. Points sorted by Y, at least one.
FreeStream FindFreeStream(const std::vector<ProfilePoint>& sorted);

struct EdgeThickness {
  std::optional<double> delta99;
  std::string note;  // why there is none
};

// δ99: the Y at which U reaches EDGE_SHARE * ue, interpolated linearly between the two
// points that bracket it. With the wall, the point Y = 0, U = 0 comes first. There is none
// when the profile never rises through that velocity, or rises through it more than once.
EdgeThickness FindDelta99(const std::vector<ProfilePoint>& sorted, double ue, bool wall);

struct IntegralThicknesses {
  double displacement = 0.0;          // δ* = ∫ (1 - U/Ue) dY
  double momentum = 0.0;              // θ = ∫ U/Ue (1 - U/Ue) dY
  std::optional<double> shapeFactor;  // H = δ*/θ, when θ is not 0
};

// The integrals by the trapezoidal rule over the sorted points, from the wall (Y = 0,
// U = 0) when wall is set, else from the first point, to the last point. ue not 0.
IntegralThicknesses IntegrateThicknesses(const std::vector<ProfilePoint>& sorted, double ue,
                                         bool wall);

}  // namespace analysis
