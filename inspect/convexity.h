// Subsectors that are not convex. The game draws a subsector's segs in
// their order, each clipping what lies behind it, so a wall standing behind
// another wall's line of the same subsector can be drawn over the nearer
// one or clipped by it.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/level_data.h"

// A seg end lying more than this far behind the line of another seg's
// linedef makes its subsector non-convex. Cut vertices rounded to whole
// units stand up to 0.71 units off their linedef's line, so sound trees
// come near a unit (those whose cut vertices stand exactly, far less); the
// walls that make a subsector draw wrong stand many units behind.
inline constexpr double kConvexSlack = 2.0;

// The farthest a subsector's seg end lies behind the line of another of its
// segs' linedefs: the end of `seg` (on `linedef`) at (x, y) lies `depth`
// units behind the line of `behindLinedef`, on the side its seg does not
// face; (x, y) in whole units, the nearest where the end stands between them.
struct NonConvexSubsector {
    std::int32_t subsector;
    double depth;
    std::int32_t seg, linedef, behindLinedef;
    std::int16_t x, y;
};

// Every non-convex subsector of a tree that CheckTreeReferences found
// sound, the deepest first.
std::vector<NonConvexSubsector> FindNonConvexSubsectors(const InspectedLevel& level);
