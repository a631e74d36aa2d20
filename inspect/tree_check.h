// The faults of a node tree that can be seen from its records alone.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/convexity.h"
#include "inspect/level_data.h"
#include "inspect/partition_lines.h"

struct TwoSectorSubsector {
    std::int32_t subsector;
    std::vector<std::int32_t> sectors;  // every sector its segs face, first seg's first
};

struct CrossingSeg {
    std::int32_t seg;
    std::int32_t node;  // the node whose partition line it crosses
    double reach;       // how far it reaches past that line, in map units
};

// A seg whose two ends stand at one place, `at`.
struct ZeroLengthSeg {
    std::int32_t seg;
    PlanePoint at;
};

struct TreeFigures {
    std::int32_t nodes = 0;
    std::int32_t depth = 0;  // nodes on the longest path from the root to a subsector
    std::int32_t segs = 0;
    std::int32_t splitSegs = 0;  // segs that are a piece of their linedef's side
    std::int32_t subsectors = 0;
    // The tree's vertices stand where it places them in 16.16 fixed point
    // (XNOD, ZNOD, a korvane build that cuts exactly), not rounded to whole
    // units: a seg of no length is then the builder's own.
    bool exactPositions = false;
    std::vector<TwoSectorSubsector> twoSectorSubsectors;
    std::vector<std::int32_t> zeroLengthPartitions;       // node indices
    std::vector<ZeroLengthSeg> zeroLengthSegs;            // subsector by subsector
    std::vector<CrossingSeg> crossingSegs;                // reaching at least a unit past the line
    std::vector<NonConvexSubsector> nonConvexSubsectors;  // the deepest first
    std::vector<NodeOffLines> nodesOffLines;
};

// Measures a tree that CheckTreeReferences found sound.
TreeFigures CheckTree(const InspectedLevel& level);

// The seg's ends stand at one place: the same 16.16 position where the
// tree's vertices stand exactly, the same whole units in DOOM nodes.
bool IsZeroLengthSeg(const InspectedLevel& level, const SegRecord& seg);

// A step down the tree: the node and the side taken (0 right, 1 left).
struct TreeStep {
    std::int32_t node;
    int side;
};

// The parent of every node and subsector (node -1 for none). The tree must
// have been found sound by CheckTreeReferences, so no node has two parents.
struct TreeParents {
    std::vector<TreeStep> ofNode, ofSubsector;
};
TreeParents ParentsOf(const InspectedLevel& level);

// The steps from the root down to `subsector`: its convex region is the
// intersection of those half-planes.
std::vector<TreeStep> PathTo(const TreeParents& parents, std::int32_t subsector);
