// Checks a built level the way a DOOM engine uses its tree: the sector of
// a point is the sector of the first seg of the subsector that a walk down
// the nodes reaches. That answer is compared with the sector that the
// level's lines enclose the point in.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

namespace sector_check {

// The lumps of one built level, read from a WAD that holds it.
struct BuiltLevel {
    std::vector<ThingRecord> things;
    std::vector<LinedefRecord> linedefs;
    std::vector<std::int16_t> sidedefSectors;
    std::vector<VertexRecord> vertexes;
    std::vector<SegRecord> segs;
    std::vector<SubsectorRecord> subsectors;
    std::vector<NodeRecord> nodes;
    std::vector<std::int16_t> floorHeights;
};

BuiltLevel ReadBuiltLevel(const std::vector<std::uint8_t>& wad);

// Why the tree's sector differs from the lines' one.
enum class Cause {
    kNone,                 // the two agree
    kZeroLengthPartition,  // the walk passed a node whose line has no length
    kMixedSubsector,       // the subsector reached faces more than one sector
    kUncutCrossing,        // any other: a line left whole across a partition
};

struct PointCheck {
    bool known;               // false: outside the level, or on a line
    std::int32_t lineSector;  // the sector the lines enclose the point in
    std::int32_t treeSector;  // the sector the tree gives
    Cause cause;
};

PointCheck CheckPoint(const BuiltLevel& level, std::int32_t x, std::int32_t y);

// The side of (x, y) that an engine takes for `node`: 0 for the right
// child, 1 for the left, by korvane-inspect's reading of the engine's rule
// (EnginePointOnSide) at whole map units. Off the line this is the sign of
// the cross product; on it, the engine's own shortcuts decide.
int EngineSide(const NodeRecord& node, std::int32_t x, std::int32_t y);

// Subsectors whose segs face more than one sector, and nodes whose line
// has no length.
std::int32_t MixedSubsectorCount(const BuiltLevel& level);
std::int32_t ZeroLengthNodeCount(const BuiltLevel& level);

// Segs with an end outside their linedef's bounding box: a cut made off
// the seg.
std::int32_t SegsOffTheirLinedef(const BuiltLevel& level);

struct ThingTally {
    std::int32_t checked = 0;                // things inside a sector
    std::int32_t wrong = 0;                  // of these, in a wrong one
    std::int32_t wrongFloor = 0;             // of these, at a wrong floor height
    std::int32_t byCause[4] = {0, 0, 0, 0};  // indexed by Cause
};

ThingTally CheckThings(const BuiltLevel& level);

}  // namespace sector_check
