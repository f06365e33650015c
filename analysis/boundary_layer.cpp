// Free stream, 99% thickness and integral thicknesses of a measured profile.
#include "analysis/boundary_layer.h"

#include <algorithm>
#include <cmath>

namespace analysis {
namespace {

// Derives boundary-layer figures from one profile, in a fixed order of calls. SortedByY comes
// first, because the other functions read neighbours and the last element as positions in
// increasing y. FindFreeStream then takes ue from the outer end, and the caller passes that ue to
// FindDelta99 and IntegrateThicknesses. Both of these build their own point list with FromWall, so
// the sorted input stays unchanged.
bool NearlyEqual(double a, double b) {
  // The tolerance scales with the larger magnitude: 10.0 and 9.95 differ by 0.05, below 0.1, and
  // pass. The comparison is strict, so two zeros do not count as nearly equal.
  return std::abs(a - b) < PLATEAU_TOLERANCE * std::max(std::abs(a), std::abs(b));
}

std::vector<ProfilePoint> FromWall(const std::vector<ProfilePoint>& sorted, bool wall) {
  std::vector<ProfilePoint> points;
  if (wall) points.push_back({0.0, 0.0});
  points.insert(points.end(), sorted.begin(), sorted.end());
  return points;
}

}  // namespace

std::vector<ProfilePoint> SortedByY(std::vector<ProfilePoint> points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const ProfilePoint& a, const ProfilePoint& b) { return a.y < b.y; });
  return points;
}

FreeStream FindFreeStream(const std::vector<ProfilePoint>& sorted) {
  FreeStream stream;
  // Subtle: a profile measured densely rises by less than the tolerance from point to
  // point near its edge, so each point must also stay near the outermost one, or the
  // plateau would reach down into the layer.
  std::size_t first = sorted.size() - 1;
  double outermost = sorted.back().u;
  // With U of 9.85, 9.93 and 10.0 the walk stops at 9.93: 9.85 is within 1% of its neighbour but
  // 0.15 away from the outermost value. The mean is then 9.965 over two points.
  while (first > 0 && NearlyEqual(sorted[first - 1].u, sorted[first].u) &&
         NearlyEqual(sorted[first - 1].u, outermost)) {
    --first;
  }
  std::size_t count = sorted.size() - first;
  if (count >= 2) {
    double sum = 0.0;
    for (std::size_t i = first; i < sorted.size(); ++i) sum += sorted[i].u;
    stream.ue = sum / static_cast<double>(count);
    stream.method = FreeStreamMethod::PLATEAU;
    stream.plateauPoints = count;
    return stream;
  }
  // From the first point, so that a profile of reversed flow has its own largest U too.
  stream.ue = sorted.front().u;
  for (const ProfilePoint& point : sorted) stream.ue = std::max(stream.ue, point.u);
  return stream;
}

EdgeThickness FindDelta99(const std::vector<ProfilePoint>& sorted, double ue, bool wall) {
  EdgeThickness edge;
  // Written as a negation so that a NaN ue is turned away as well.
  if (!(ue > 0.0)) {
    edge.note = "Ue is not above 0";
    return edge;
  }
  double edgeU = EDGE_SHARE * ue;
  std::vector<ProfilePoint> points = FromWall(sorted, wall);
  int crossings = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const ProfilePoint& below = points[i - 1];
    const ProfilePoint& above = points[i];
    // Strict below and inclusive above: a point exactly on edgeU is counted once, and the divisor
    // in share is above 0. For ue = 10, points (2, 9.5) and (3, 10) give share 0.8 and delta99
    // 2.8.
    if (below.u < edgeU && above.u >= edgeU) {
      ++crossings;
      double share = (edgeU - below.u) / (above.u - below.u);
      edge.delta99 = below.y + share * (above.y - below.y);
    }
  }
  if (crossings == 1) return edge;
  // After several crossings delta99 still holds the last one, so it is cleared before the note is
  // chosen.
  edge.delta99.reset();
  if (crossings == 0) {
    edge.note = !points.empty() && points.front().u >= edgeU
                    ? "the first point is already at 0.99 Ue; nothing brackets it"
                    : "the profile does not reach 0.99 Ue";
  } else {
    edge.note = "U rises through 0.99 Ue " + std::to_string(crossings) +
                " times; the profile is not monotonic enough to bracket it";
  }
  return edge;
}

IntegralThicknesses IntegrateThicknesses(const std::vector<ProfilePoint>& sorted, double ue,
                                         bool wall) {
  IntegralThicknesses thicknesses;
  std::vector<ProfilePoint> points = FromWall(sorted, wall);
  auto deficit = [ue](double u) { return 1.0 - u / ue; };
  auto momentum = [ue](double u) { return u / ue * (1.0 - u / ue); };
  for (std::size_t i = 1; i < points.size(); ++i) {
    double dy = points[i].y - points[i - 1].y;
    thicknesses.displacement += dy * (deficit(points[i - 1].u) + deficit(points[i].u)) / 2.0;
    thicknesses.momentum += dy * (momentum(points[i - 1].u) + momentum(points[i].u)) / 2.0;
  }
  // Momentum stays 0 when there are fewer than two points, for example, and shapeFactor is then
  // left empty.
  if (thicknesses.momentum != 0.0) {
    thicknesses.shapeFactor = thicknesses.displacement / thicknesses.momentum;
  }
  return thicknesses;
}

}  // namespace analysis
