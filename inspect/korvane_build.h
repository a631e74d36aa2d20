// Korvane's own node build of a level and its blockmap, run in memory: the
// counts of segs, subsectors, nodes and vertices held against the limits
// are the ones korvane itself makes, cuts included, and every stop korvane
// would make is met the same way.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/level_data.h"

struct KorvaneBuild {
    bool built = false;      // the tree and the blockmap
    bool treeBuilt = false;  // the tree, whose counts are then exact
    std::int32_t segs = 0, subsectors = 0, nodes = 0, vertices = 0;
    // When the build stops: the array that reached its limit ("segs",
    // "subsectors", "nodes", "vertices", "blockmap blocks"), or korvane's own
    // stop line.
    std::string stoppedAt;
    bool stoppedAtLimit = false;
    std::int32_t partitionWarnings = 0;  // "Partition Node not Found"
};

// Builds the tree of `level`, whose references were found sound and whose
// loaded records fit korvane's arrays.
KorvaneBuild BuildWithKorvane(const InspectedLevel& level);
