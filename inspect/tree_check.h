// The faults of a node tree that can be seen from its records alone.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/level_data.h"

struct TwoSectorSubsector {
    std::int32_t subsector;
    std::vector<std::int32_t> sectors;  // every sector its segs face, first seg's first
};

struct CrossingSeg {
    std::int32_t seg;
    std::int32_t node;     // the node whose partition line it crosses
    double reach;          // how far it reaches past that line, in map units
};

struct TreeFigures {
    std::int32_t nodes = 0;
    std::int32_t depth = 0;  // nodes on the longest path from the root to a subsector
    std::int32_t segs = 0;
    std::int32_t splitSegs = 0;  // segs that are a piece of their linedef's side
    std::int32_t subsectors = 0;
    std::vector<TwoSectorSubsector> twoSectorSubsectors;
    std::vector<std::int32_t> zeroLengthPartitions;  // node indices
    std::vector<CrossingSeg> crossingSegs;  // reaching at least a unit past the line
};

// Measures a tree that CheckTreeReferences found sound.
TreeFigures CheckTree(const InspectedLevel& level);

// The node indices on the path from the root to each subsector, root first,
// with the side taken at each (0 right, 1 left): the convex region of a
// subsector is the intersection of those half-planes.
struct TreeStep {
    std::int32_t node;
    int side;
};
std::vector<std::vector<TreeStep>> SubsectorPaths(const InspectedLevel& level);
