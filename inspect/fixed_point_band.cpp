#include "inspect/fixed_point_band.h"

#include <cmath>

#include "inspect/engine_walk.h"

namespace {

// An edge lies on a partition line when both its ends are this near it.
constexpr double kOnLine = 1e-6;
// Points across the band, spread over it by the plastic number's sequence
// in two dimensions: their places along the line are irrational fractions
// of it, so that they do not fall into step with the pattern of the
// game's rounding, which repeats with the whole units of the line's ends.
constexpr int kBandPoints = 64;
constexpr double kAlongStep = 0.7548776662466927;
constexpr double kAcrossStep = 0.5698402909980532;
// The band is sampled this far past its inner and outer edges, so that
// every fixed-point position whose square of area lies in it has its share.
constexpr double kMargin = 1.0 / kFixedUnit;

double LengthOf(const NodeRecord& node) {
    return std::hypot(static_cast<double>(node.dx), static_cast<double>(node.dy));
}

double DistanceFromLine(const NodeRecord& node, PlanePoint p) {
    return std::fabs(node.dy * (p.x - node.x) - node.dx * (p.y - node.y)) / LengthOf(node);
}

// The partition of `path` whose front the edge p to q lies on, or -1.
std::int32_t NodeUnder(const InspectedLevel& level, const std::vector<TreeStep>& path, PlanePoint p,
                       PlanePoint q) {
    for (const TreeStep& step : path) {
        const NodeRecord& node = level.nodes[static_cast<std::size_t>(step.node)];
        if (step.side != 0 || node.dx == 0 || node.dy == 0) continue;
        if (DistanceFromLine(node, p) < kOnLine && DistanceFromLine(node, q) < kOnLine)
            return step.node;
    }
    return -1;
}

// Exactly in front of the node's line: the fixed-point position (fx, fy).
bool InFront(const NodeRecord& node, std::int64_t fx, std::int64_t fy) {
    const std::int64_t across = static_cast<std::int64_t>(node.dy) * (fx - ToFixed(node.x)) -
                                static_cast<std::int64_t>(node.dx) * (fy - ToFixed(node.y));
    return across > 0;
}

double Fraction(double value) { return value >= 1.0 ? value - 1.0 : value; }

double YAt(const std::pair<double, double>& boundary, const Trapezoid& t, double x) {
    return boundary.first + (x - t.x0) * (boundary.second - boundary.first) / (t.x1 - t.x0);
}

}  // namespace

std::vector<BandEdge> BandEdgesOf(const InspectedLevel& level, const ConvexPolygon& polygon,
                                  const std::vector<TreeStep>& path) {
    std::vector<BandEdge> edges;
    const bool clockwise = SignedArea(polygon) < 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        if (p.x == q.x) continue;
        const std::int32_t node = NodeUnder(level, path, p, q);
        if (node < 0) continue;
        // A clockwise region runs west along its lower edges.
        edges.push_back({node, (q.x < p.x) == clockwise, std::min(p.x, q.x), std::max(p.x, q.x)});
    }
    return edges;
}

const BandEdge* BandEdgeAt(const std::vector<BandEdge>& edges, bool below, double x0, double x1) {
    for (const BandEdge& edge : edges) {
        if (edge.below == below && edge.fromX <= x0 + kOnLine && edge.toX >= x1 - kOnLine)
            return &edge;
    }
    return nullptr;
}

double BandWrongArea(const InspectedLevel& level, const BandEdge& edge, const Trapezoid& trapezoid,
                     std::int32_t lineSector, bool judgedWrong) {
    const NodeRecord& node = level.nodes[static_cast<std::size_t>(edge.node)];
    const std::pair<double, double>& on = edge.below ? trapezoid.lower : trapezoid.upper;
    const std::pair<double, double>& across = edge.below ? trapezoid.upper : trapezoid.lower;
    const PlanePoint from{trapezoid.x0, on.first}, to{trapezoid.x1, on.second};
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // The unit normal into the trapezoid.
    const double sign = edge.below ? 1.0 : -1.0;
    const PlanePoint inward{-sign * (to.y - from.y) / length, sign * (to.x - from.x) / length};
    const double width = 1.0 / LengthOf(node) + 2 * kMargin;
    std::int32_t net = 0;
    double along = 0.5, share = 0.5;
    for (int k = 0; k < kBandPoints;
         ++k, along = Fraction(along + kAlongStep), share = Fraction(share + kAcrossStep)) {
        const double depth = -kMargin + width * share;
        const PlanePoint p{from.x + along * (to.x - from.x) + depth * inward.x,
                           from.y + along * (to.y - from.y) + depth * inward.y};
        const double otherY = YAt(across, trapezoid, p.x);
        if (p.x < trapezoid.x0 || p.x > trapezoid.x1 ||
            (edge.below ? p.y >= otherY : p.y <= otherY))
            continue;
        const std::int64_t fx = std::llround(p.x * kFixedUnit);
        const std::int64_t fy = std::llround(p.y * kFixedUnit);
        // A point the game keeps in front of the line goes the way of the
        // trapezoid's middle; only those it sends behind need the walk.
        if (!InFront(node, fx, fy) ||
            EnginePointOnSide(static_cast<Fixed>(fx), static_cast<Fixed>(fy), node) == 0)
            continue;
        const std::int32_t reached =
            EngineSubsector(level, static_cast<Fixed>(fx), static_cast<Fixed>(fy));
        const bool wrong = SubsectorSector(level, reached) != lineSector;
        net += static_cast<std::int32_t>(wrong) - static_cast<std::int32_t>(judgedWrong);
    }
    return net * length * width / kBandPoints;
}
