// Cutting at the crossing itself: under rules that cut exactly, a cut
// vertex keeps the crossing of the partition's line and the seg's linedef's
// line, rounded to 1/65536 of a unit, and each seg end is placed against a
// line at that position. The tree's whole-unit vertex is its nearest.
#pragma once

#include <cstdint>
#include <optional>

#include "bsp/side_rule.h"
#include "bsp/tree_build.h"
#include "core/records.h"

// The ends of `seg` in 16.16 fixed point, from the tree's fixed positions.
SegEnds FixedEndsOf(const Tree& tree, const SegRecord& seg);

// The sides of fixed-point ends against `line`, whose coordinates are whole
// units: the products of SidesOf scaled by 65536, exact in 64 bits.
SideProducts FixedSidesOf(const DividingLine& line, const SegEnds& fixedEnds);

// Where `line` crosses the line through `linedef`'s ends (whole units), in
// 16.16 fixed point, rounded to the nearest, halves away from zero; none
// for parallel lines.
std::optional<FixedVertex> FixedCrossing(const DividingLine& line, const SegEnds& linedef);

// The whole units nearest a fixed-point position, halves up.
VertexRecord NearestUnits(FixedVertex point);

// How a seg goes against a dividing line, cutting exactly: to the right or
// the left whole, or cut at `point`, its start's piece to the side its
// start lies on (`toRight`).
struct FixedDivision {
    bool toRight;
    std::optional<FixedVertex> cut;
};

// The division of `seg` of the tree `build` builds by `line`. A seg whose
// linedef lies on the line goes by its linedef's way (and the line's
// `onItFacingAway`); one whose ends lie on
// opposite sides is cut, unless the crossing rounds onto one of its ends,
// where what is left beyond lies within 1/65536 of a unit of the line, or
// falls outside it, as it does for ends rounded across a line they lie
// on; such a seg goes whole to the side of its farther end.
FixedDivision DivideSegExactly(const TreeBuild& build, const DividingLine& line,
                               const SegRecord& seg);

// The index in `list` of the seg whose line divides it at the least cost
// (CostOf, partition_rating.h), each seg placed as DivideSegExactly places
// it, the first of equal costs; -1 when no line leaves segs on both sides.
// For the few lists that the rating, by whole units, misjudges.
std::int32_t PickPartitionExactly(const TreeBuild& build, const SegList& list);

// Cuts `seg` at `point`: appends the new vertex, its fixed position and its
// nearest whole units, to `tree`, appends the far piece to `tailList` and
// ends the copy of `seg` last appended to `headList` at the new vertex.
void CutSegExactly(Tree& tree, const SegRecord& seg, FixedVertex point, SideList& headList,
                   SideList& tailList);

// The box of a list's seg ends, whole units wide enough to hold their fixed
// positions.
BoundingBox FixedBoxOf(const Tree& tree, const SegList& list);
