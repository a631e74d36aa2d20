// Whether a side list is done, and turning it into a subsector.
#pragma once

#include <cstdint>
#include <string>

#include "bsp/tree_build.h"
#include "core/records.h"

// A seg's angle in whole degrees, 0 to 360, halves to even; angles from -91
// to -1 come out as 360, not 0.
std::int32_t WholeDegrees(std::int16_t angle);

// The sector a seg of `level` faces: that of the sidedef it was made from.
std::int32_t SectorOf(const Level& level, const SegRecord& seg);

// True when every seg of the list faces the sector of its first seg.
bool FacesOneSector(const Level& level, const SegList& list);

// True when the list needs a further node: its segs face more than one
// sector, or two segs joined at a vertex index turn left (a concave corner).
bool NeedsSplit(const Level& level, const SegList& list);

// The same under the build's rules, which may also split a list of one
// sector that is not convex: an end of one of its segs lies more than the
// rules' slack behind the line of another of its segs' linedefs.
bool NeedsSplit(const TreeBuild& build, const SegList& list);

// The list without its segs of no length that face another sector than
// `sector`.
SegList WithoutStubsOfOtherSectors(const TreeBuild& build, const SegList& list,
                                   std::int32_t sector);

// The warning for a list that no line of the level divides though its segs
// face two sectors: its lines overlap, or meet too closely for any line to
// part them, a fault of the level, named by two linedefs of different
// sectors.
std::string OverlapWarning(const Level& level, const SegList& list);

// Appends the list's segs to the tree's segs and one subsector to its
// subsectors; returns the new subsector's index.
std::int32_t MakeSubsector(Tree& tree, const SegList& list);
