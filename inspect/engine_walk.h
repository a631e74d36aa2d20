// How the game finds the subsector under a point: it walks the node tree
// from the root in 16.16 fixed point with its own side rule, and takes the
// subsector's sector from the sidedef of its first seg.
#pragma once

#include <cstdint>

#include "bsp/node_builder.h"
#include "inspect/level_data.h"

using Fixed = std::int32_t;

inline constexpr int kFractionBits = 16;

inline Fixed ToFixed(std::int32_t units) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(units) << kFractionBits);
}

// 0 for the right (front) side of the node's partition, 1 for the left.
int EnginePointOnSide(Fixed x, Fixed y, const NodeRecord& node);

// The subsector the game finds for (x, y). The tree must have been checked
// by CheckTreeReferences first.
std::int32_t EngineSubsector(const InspectedLevel& level, Fixed x, Fixed y);

// The sector the game gives a subsector: that of its first seg's sidedef.
std::int32_t SubsectorSector(const InspectedLevel& level, std::int32_t subsector);

// The sector of a seg's sidedef, or -1 when the reference is broken.
std::int32_t SegSector(const InspectedLevel& level, const SegRecord& seg);

// The first broken reference of the tree (a child, seg, vertex, linedef,
// sidedef or sector that does not exist, or a node reached twice), or an
// empty text when the game can walk it safely. A tree in DOOM nodes holds
// at most as many nodes as their child references can name; one in the
// extended formats, any number.
std::string CheckTreeReferences(const InspectedLevel& level);
