// A partition line for a list that no line of its own segs divides.
#pragma once

#include <optional>

#include "bsp/side_rule.h"
#include "bsp/tree_build.h"
#include "core/records.h"

// The line of the level's linedefs, each run from its start to its end
// (halved as a partition's is to fit a node), that divides `list` at the
// least cost so that each side faces fewer of its sectors; of equal costs
// the first linedef's. None when no linedef's line does. For lists of
// several sectors that no line of their own segs divides.
std::optional<DividingLine> PickLevelLine(const TreeBuild& build, const SegList& list);
