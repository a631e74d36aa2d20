// The side rule of the division: which side of a dividing line a seg goes
// to, from exact 64-bit products of its ends against the line.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "bsp/seg_splitting.h"

// A node's line at full width: through (x, y), running (dx, dy). The segs
// that lie on it go to the side they face, or, where `onItFacingAway`, to
// the side they face away from.
struct DividingLine {
    std::int32_t x, y, dx, dy;
    bool onItFacingAway = false;
};

// Which side of the line a seg's start and end lie on: positive on the
// right, negative on the left, zero on the line; exact 64-bit products.
struct SideProducts {
    std::int64_t start, end;
};

inline SideProducts SidesOf(const DividingLine& line, const SegEnds& seg) {
    const auto side = [&](std::int32_t px, std::int32_t py) {
        return static_cast<std::int64_t>(line.dy) * (px - line.x) -
               static_cast<std::int64_t>(line.dx) * (py - line.y);
    };
    return {side(seg.xs, seg.ys), side(seg.xe, seg.ye)};
}

// Whether both ends of a seg's linedef lie on the line.
inline bool LinedefOnLine(const DividingLine& line, const SegEnds& linedef) {
    const SideProducts sides = SidesOf(line, linedef);
    return sides.start == 0 && sides.end == 0;
}

// A seg of the tree as the division sees it against a line: its ends, the
// line whose way tells where it goes when it lies on the line, and its
// ends' side products. Under rules that take linedef lines, a seg whose
// linedef lies on the line lies on it, by its linedef's way, whatever its
// rounded ends, which may stand half a unit off it.
struct PlacedSeg {
    SegEnds ends, way;
    SideProducts sides;
};

inline PlacedSeg Place(const TreeBuild& build, const DividingLine& line, const SegRecord& seg) {
    const SegEnds ends = KnownEndsOf(build.tree.vertexes, seg);
    if (build.rules.partitionOnLinedef && LinedefOnLine(line, LinedefEndsOf(build.level, seg))) {
        return {ends, LineEndsOf(build, seg), {0, 0}};
    }
    return {ends, ends, SidesOf(line, ends)};
}

inline bool RunsSameWay(const DividingLine& line, const SegEnds& seg) {
    return (line.dx > 0) == (seg.xe - seg.xs > 0) && (line.dy > 0) == (seg.ye - seg.ys > 0);
}

// A seg goes to the side of its start; one that starts on the line, to the
// side of its end; one that lies on the line, right when it runs the line's
// way, which `seg` gives.
inline bool GoesRight(const DividingLine& line, const SegEnds& seg, SideProducts sides) {
    if (sides.start != 0) return sides.start > 0;
    if (sides.end != 0) return sides.end > 0;
    return RunsSameWay(line, seg);
}

inline bool GoesRight(const DividingLine& line, const SegEnds& seg) {
    return GoesRight(line, seg, SidesOf(line, seg));
}

// Whether the seg's ends lie strictly on opposite sides of the line.
inline bool Crosses(SideProducts sides) {
    return (sides.start > 0 && sides.end < 0) || (sides.start < 0 && sides.end > 0);
}

// The side a seg goes to whole, uncut. Under rules that place such a seg
// by its farther end, one that crosses the line goes to the side of the
// end farther from it (the larger side product), which holds most of it;
// of ends equally far, the start's side. Otherwise as GoesRight.
inline bool GoesRightWhole(const DividingLine& line, const SegEnds& seg, SideProducts sides,
                           const BuildRules& rules) {
    if (rules.uncutToFartherEnd && Crosses(sides) && std::abs(sides.end) > std::abs(sides.start))
        return sides.end > 0;
    return GoesRight(line, seg, sides);
}

inline bool GoesRightWhole(const DividingLine& line, const SegEnds& seg, const BuildRules& rules) {
    return GoesRightWhole(line, seg, SidesOf(line, seg), rules);
}

// Whether a seg that crosses the line, cut at `point`, leaves a piece of
// length on its left: always, but when the point is one of its ends, where
// the seg goes whole to the side of its other end.
inline bool LeavesLengthOnLeft(const DividingLine& line, const SegEnds& seg, SplitPoint point) {
    const bool atStart = point.x == seg.xs && point.y == seg.ys;
    const bool atEnd = point.x == seg.xe && point.y == seg.ye;
    if (!atStart && !atEnd) return true;
    const SideProducts sides = SidesOf(line, seg);
    return (atStart ? sides.end : sides.start) < 0;
}
