// Whether a side list is done, and turning it into a subsector.
#pragma once

#include <cstdint>

#include "core/records.h"

// A seg's angle in whole degrees, 0 to 360, halves to even; angles from -91
// to -1 come out as 360, not 0.
std::int32_t WholeDegrees(std::int16_t angle);

// The sector a seg of `level` faces: that of the sidedef it was made from.
std::int16_t SectorOf(const Level& level, const SegRecord& seg);

// True when every seg of the list faces the sector of its first seg.
bool FacesOneSector(const Level& level, const SegList& list);

// True when the list needs a further node: its segs face more than one
// sector, or two segs joined at a vertex index turn left (a concave corner).
bool NeedsSplit(const Level& level, const SegList& list);

// Appends the list's segs to the tree's segs and one subsector to its
// subsectors; returns the new subsector's index.
std::int16_t MakeSubsector(Tree& tree, const SegList& list);
