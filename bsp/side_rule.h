// The side rule of the division: which side of a dividing line a seg goes
// to, from exact 64-bit products of its ends against the line.
#pragma once

#include <cstdint>

#include "bsp/seg_splitting.h"

// A node's line at full width: through (x, y), running (dx, dy).
struct DividingLine {
    std::int32_t x, y, dx, dy;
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

inline bool RunsSameWay(const DividingLine& line, const SegEnds& seg) {
    return (line.dx > 0) == (seg.xe - seg.xs > 0) && (line.dy > 0) == (seg.ye - seg.ys > 0);
}

// A seg goes to the side of its start; one that starts on the line, to the
// side of its end; one that lies on the line, right when it runs the line's
// way.
inline bool GoesRight(const DividingLine& line, const SegEnds& seg, SideProducts sides) {
    if (sides.start != 0) return sides.start > 0;
    if (sides.end != 0) return sides.end > 0;
    return RunsSameWay(line, seg);
}

inline bool GoesRight(const DividingLine& line, const SegEnds& seg) {
    return GoesRight(line, seg, SidesOf(line, seg));
}
