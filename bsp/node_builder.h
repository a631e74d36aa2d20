// The recursive division of a seg list into nodes and subsectors.
#pragma once

#include <cstdint>

#include "core/records.h"

// Builds the subtree of `list` (at least one seg, no spare element) and
// returns its child reference: the index of the node made for it, or, when
// no seg of the list can divide it, the subsector the whole list becomes.
// The left subtree is always built before the right one.
std::int16_t CreateNode(const SegList& list);

// Builds the tree of the loaded level into `segs`, `subsectors` and `nodes`
// from its initial segs; splits add their vertices to `vertexes`. A level
// with no wall to build from is an error stop.
void BuildTree();
