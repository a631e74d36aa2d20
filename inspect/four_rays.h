// The rays north and south beside those east and west. Where a sector's
// self-referencing lines stand inside another sector, the rays east and
// west may pass beside them while those north and south cross them: the
// sector the lines enclose the point in is then in doubt, as a checker
// casting rays in four directions finds, and the point is not judged.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/enclosing_sector.h"

// The level's linedefs mirrored about the line y = x, so that a row of
// them is a column of the level, in 1 / `fractions` of a map unit.
std::vector<LineSpan> ColumnSpans(const InspectedLevel& level, std::int64_t fractions);

// The rays north and south from (`x`, `y`) find `sector`, which those east
// and west found, or the point on a line, in the units of `columnSpans`.
bool ColumnAgrees(const std::vector<LineSpan>& columnSpans, std::int64_t x, std::int64_t y,
                  std::int32_t sector);
