// A level's record counts against the array limits that korvane builds
// within. The limits come from korvane's own record arrays, so the two
// programs agree on them by construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/level_data.h"

struct LimitFigure {
    std::string name;
    std::int32_t count;
    std::int32_t limit;  // the largest count korvane accepts
    bool measured;       // false when the count is only a lower bound
};

// In the order in which korvane meets them: loading, the node build, then
// the blockmap. Segs, subsectors and nodes come from the level's own tree
// when it has one; without one, segs are the sides of the linedefs before
// any cut, and subsectors and nodes are not known.
std::vector<LimitFigure> MeasureLimits(const InspectedLevel& level);

bool IsOver(const LimitFigure& figure);

// The first figure over its limit, or nullptr when korvane can build the
// level as far as its counts tell.
const LimitFigure* FirstOverLimit(const std::vector<LimitFigure>& figures);

// Korvane reads a directory of at most this many entries.
std::int32_t DirectoryLimit();

// The vertices korvane loads: up to the highest index a linedef uses.
std::int32_t LoadedVertexCount(const InspectedLevel& level);
