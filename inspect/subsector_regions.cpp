/*
 * Walks a node tree from its root and works out the convex piece of the level that each node and
 * subsector covers. BoundsOf gives the starting rectangle, VisitTreeRegions carries a polygon down
 * the tree on a stack of its own, and ClipToSide cuts that polygon at each partition line. Corners
 * on the line go to both halves, so sibling regions meet without a gap. Vertex and child indexes
 * are used unchecked, so the references of the level and the tree must have been found sound
 * first.
 */
#include "inspect/subsector_regions.h"

#include <algorithm>
#include <utility>

namespace {

// Positive on the right of the node's partition line.
double SideOf(const NodeRecord& node, PlanePoint p) {
    return node.dy * (p.x - node.x) - node.dx * (p.y - node.y);
}

ConvexPolygon ClipToBox(const ConvexPolygon& polygon, const BoundingBox& box) {
    // The four edges of the box as partition lines with the box on their right.
    const NodeRecord edges[4] = {{box.left, box.bottom, 0, 1, {}, {}, 0, 0},
                                 {box.left, box.top, 1, 0, {}, {}, 0, 0},
                                 {box.right, box.top, 0, -1, {}, {}, 0, 0},
                                 {box.right, box.bottom, -1, 0, {}, {}, 0, 0}};
    ConvexPolygon clipped = polygon;
    for (const NodeRecord& edge : edges) clipped = ClipToSide(clipped, edge, 0);
    return clipped;
}

// SideOf gives 0 everywhere for such a node, so ClipToSide would keep the whole polygon on both
// sides; the walk has to treat it apart.
bool HasNoLength(const NodeRecord& node) { return node.dx == 0 && node.dy == 0; }

}  // namespace

LevelBounds BoundsOf(const InspectedLevel& level) {
    if (level.linedefs.empty()) return {};
    LevelBounds bounds{32767, 32767, -32768, -32768};
    for (const LinedefRecord& line : level.linedefs) {
        for (const std::int32_t index : {line.startVertex, line.endVertex}) {
            const VertexRecord& v = level.vertexes[static_cast<std::size_t>(index)];
            bounds.minX = std::min<std::int32_t>(bounds.minX, v.x);
            bounds.maxX = std::max<std::int32_t>(bounds.maxX, v.x);
            bounds.minY = std::min<std::int32_t>(bounds.minY, v.y);
            bounds.maxY = std::max<std::int32_t>(bounds.maxY, v.y);
        }
    }
    return bounds;
}

ConvexPolygon ClipToSide(const ConvexPolygon& polygon, const NodeRecord& node, int side) {
    ConvexPolygon kept;
    const double sign = side == 0 ? 1.0 : -1.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double sa = sign * SideOf(node, a), sb = sign * SideOf(node, b);
        if (sa >= 0) kept.push_back(a);
        // Both tests are strict: a corner exactly on the line was kept above and must not be added
        // a second time.
        if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) {
            // With an upward partition at x = 4, the edge from (0, 10) to (10, 10) has sides -4
            // and 6, so t is 0.4 and the new corner is (4, 10).
            const double t = sa / (sa - sb);
            kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    // A polygon that only touches the line leaves one or two corners here, which enclose nothing;
    // callers can then test for an empty result.
    return kept.size() < 3 ? ConvexPolygon{} : kept;
}

double SignedArea(const ConvexPolygon& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PlanePoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

PlaneBox BoxOf(const ConvexPolygon& polygon) {
    PlaneBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const PlanePoint& p : polygon) {
        box = {std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x),
               std::max(box.maxY, p.y)};
    }
    return box;
}

void VisitTreeRegions(const InspectedLevel& level, const LevelBounds& bounds,
                      const std::function<void(const TreeRegion&)>& visit) {
    // The corners run clockwise and clipping keeps their order, so SignedArea is negative for
    // these regions.
    const ConvexPolygon all = {
        {static_cast<double>(bounds.minX), static_cast<double>(bounds.minY)},
        {static_cast<double>(bounds.minX), static_cast<double>(bounds.maxY)},
        {static_cast<double>(bounds.maxX), static_cast<double>(bounds.maxY)},
        {static_cast<double>(bounds.maxX), static_cast<double>(bounds.minY)}};
    if (level.nodes.empty()) {
        visit({SubsectorChild(0), all, 0, true});
        return;
    }
    struct Pending {
        std::int32_t child;
        ConvexPolygon polygon;
        std::size_t depth;
        bool reachable;
    };
    std::vector<Pending> pending = {
        {static_cast<std::int32_t>(level.nodes.size() - 1), all, 0, true}};
    while (!pending.empty()) {
        // Moved off the stack before the pushes below, which may reallocate it.
        const Pending item = std::move(pending.back());
        pending.pop_back();
        // Empty regions are visited too, and so are their children; a visitor has to test the
        // polygon itself.
        visit({item.child, item.polygon, item.depth, item.reachable});
        if (IsSubsectorChild(item.child)) continue;
        const NodeRecord& node = level.nodes[static_cast<std::size_t>(item.child)];
        // The game sends every point to the right of a line without length.
        const bool zeroLength = HasNoLength(node);
        ConvexPolygon right = zeroLength ? item.polygon : ClipToSide(item.polygon, node, 0);
        ConvexPolygon left =
            zeroLength ? ClipToBox(item.polygon, node.leftBox) : ClipToSide(item.polygon, node, 1);
        pending.push_back({node.rightChild, std::move(right), item.depth + 1, item.reachable});
        pending.push_back(
            {node.leftChild, std::move(left), item.depth + 1, item.reachable && !zeroLength});
    }
}
