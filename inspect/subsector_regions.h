// The convex region of the plane that each subsector of a tree covers: the
// level's extent cut by the half-plane of every partition line on the way
// from the root. The regions tile the level, void included, so the floor
// the game draws for a point is the sector of the region it falls in.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "inspect/level_data.h"

using ConvexPolygon = std::vector<PlanePoint>;

struct LevelBounds {
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The extent of the vertices the linedefs use; all zero without linedefs.
// The level's references must have been checked.
LevelBounds BoundsOf(const InspectedLevel& level);

// The part of `polygon` on one side (0 right, 1 left) of the node's
// partition line.
ConvexPolygon ClipToSide(const ConvexPolygon& polygon, const NodeRecord& node, int side);

// Positive when the corners run anticlockwise.
double SignedArea(const ConvexPolygon& polygon);
inline double PolygonArea(const ConvexPolygon& polygon) { return std::abs(SignedArea(polygon)); }

struct PlaneBox {
    double minX, minY, maxX, maxY;
};
PlaneBox BoxOf(const ConvexPolygon& polygon);

// A node or subsector of the tree with its region, as the walk meets it.
struct TreeRegion {
    std::int32_t child;  // a node index, or a subsector with kSubsectorBit
    const ConvexPolygon& polygon;
    std::size_t depth;  // 0 for the root
    // False below the left side of a zero-length partition, which the game
    // never takes: the region is then the one the node's box gives that side.
    bool reachable;
};

// Calls `visit` for every node and subsector reached from the root, each
// node before its children. The tree must have been found sound by
// CheckTreeReferences.
void VisitTreeRegions(const InspectedLevel& level, const LevelBounds& bounds,
                      const std::function<void(const TreeRegion&)>& visit);
