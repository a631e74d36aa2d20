// The initial segs: one per side of every linedef that has a sidedef.
#pragma once

#include <cstdint>

#include "core/records.h"

// Direction from (x1, y1) to (x2, y2) in 16-bit angle units (16384 per 90
// degrees, 0 along +x); 180 degrees is -32768. The single-precision rounding
// points are part of the result: two segs of one linedef may differ by 32767
// or 32769 units rather than exactly half a turn.
std::int16_t SegAngle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// Appends to the empty `list` the segs of every linedef of `level` in index
// order, the right side before the left side (which runs from end to start).
void MakeSegs(const Level& level, SegList& list);
