#include "bsp/fixed_point_cut.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "bsp/partition_rating.h"
#include "core/failure_places.h"

namespace {

__extension__ using Wide = __int128;

// `numerator` / `denominator` rounded to the nearest integer, halves away
// from zero: exact, and the same on every processor.
std::int64_t RoundedQuotient(Wide numerator, Wide denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const Wide magnitude = numerator < 0 ? -numerator : numerator;
    const Wide rounded = (2 * magnitude + denominator) / (2 * denominator);
    return static_cast<std::int64_t>(numerator < 0 ? -rounded : rounded);
}

std::int32_t FloorUnits(std::int32_t fixed) { return fixed >> 16; }
std::int32_t CeilingUnits(std::int32_t fixed) {
    return static_cast<std::int32_t>((std::int64_t{fixed} + kFixedUnit - 1) >> 16);
}

bool SamePoint(FixedVertex point, std::int32_t x, std::int32_t y) {
    return point.x == x && point.y == y;
}

// Whether `point` lies within the box of the seg's fixed ends and is
// neither of them: a cut there leaves two pieces of the seg. A crossing
// outside it comes from ends rounded across a line they lie on: a cut
// there would grow the seg.
bool InsideSeg(FixedVertex point, const SegEnds& ends) {
    return std::min(ends.xs, ends.xe) <= point.x && point.x <= std::max(ends.xs, ends.xe) &&
           std::min(ends.ys, ends.ye) <= point.y && point.y <= std::max(ends.ys, ends.ye) &&
           !SamePoint(point, ends.xs, ends.ys) && !SamePoint(point, ends.xe, ends.ye);
}

}  // namespace

SegEnds FixedEndsOf(const Tree& tree, const SegRecord& seg) {
    const FixedVertex& start = tree.fixedVertexes[static_cast<std::size_t>(seg.startVertex)];
    const FixedVertex& end = tree.fixedVertexes[static_cast<std::size_t>(seg.endVertex)];
    return {start.x, start.y, end.x, end.y};
}

SideProducts FixedSidesOf(const DividingLine& line, const SegEnds& fixedEnds) {
    const std::int64_t x = std::int64_t{line.x} * kFixedUnit;
    const std::int64_t y = std::int64_t{line.y} * kFixedUnit;
    const auto side = [&](std::int32_t px, std::int32_t py) {
        return std::int64_t{line.dy} * (px - x) - std::int64_t{line.dx} * (py - y);
    };
    return {side(fixedEnds.xs, fixedEnds.ys), side(fixedEnds.xe, fixedEnds.ye)};
}

// The crossing is p + d·t, p and d the line's, t = ((q - p) × e) / (d × e)
// for the linedef through q running e; times 65536 and rounded once.
std::optional<FixedVertex> FixedCrossing(const DividingLine& line, const SegEnds& linedef) {
    const std::int64_t ex = linedef.xe - linedef.xs;
    const std::int64_t ey = linedef.ye - linedef.ys;
    const std::int64_t across = std::int64_t{line.dx} * ey - std::int64_t{line.dy} * ex;
    if (across == 0) return std::nullopt;
    const std::int64_t along =
        (std::int64_t{linedef.xs} - line.x) * ey - (std::int64_t{linedef.ys} - line.y) * ex;
    const auto coordinate = [&](std::int32_t origin, std::int32_t run) {
        const Wide scaled = (Wide{origin} * across + Wide{run} * along) * kFixedUnit;
        return RoundedQuotient(scaled, across);
    };
    const std::int64_t x = coordinate(line.x, line.dx);
    const std::int64_t y = coordinate(line.y, line.dy);
    return FixedVertex{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

VertexRecord NearestUnits(FixedVertex point) {
    const auto nearest = [](std::int32_t fixed) {
        return static_cast<std::int16_t>((std::int64_t{fixed} + kFixedUnit / 2) >> 16);
    };
    return {nearest(point.x), nearest(point.y)};
}

// Whether a seg end whose side product against `line` is `side` may lie on
// the line, its fixed position rounded from a point on it: within 0.71 of
// 1/65536 of a unit, a side product within |dx| + |dy|.
bool MayLieOnLine(const DividingLine& line, std::int64_t side) {
    const std::int64_t reach = std::abs(std::int64_t{line.dx}) + std::abs(std::int64_t{line.dy});
    return side >= -reach && side <= reach;
}

FixedDivision DivideSegExactly(const TreeBuild& build, const DividingLine& line,
                               const SegRecord& seg) {
    const SegEnds ends = FixedEndsOf(build.tree, seg);
    const SideProducts sides = FixedSidesOf(line, ends);
    // A seg lies on its linedef's line: only one whose ends may lie on the
    // line can have its linedef there.
    const bool mayLieOnLine = MayLieOnLine(line, sides.start) && MayLieOnLine(line, sides.end);
    if (!mayLieOnLine && !Crosses(sides)) return {GoesRight(line, ends, sides), std::nullopt};
    const SegEnds linedef = LinedefEndsOf(build.level, seg);
    if (mayLieOnLine && build.rules.partitionOnLinedef && LinedefOnLine(line, linedef)) {
        const bool faced = GoesRight(line, LineEndsOf(build, seg), SideProducts{0, 0});
        return {faced != line.onItFacingAway, std::nullopt};
    }
    if (!Crosses(sides)) return {GoesRight(line, ends, sides), std::nullopt};
    const std::optional<FixedVertex> point = FixedCrossing(line, linedef);
    if (!point || !InsideSeg(*point, ends)) {
        return {GoesRightWhole(line, ends, sides, build.rules), std::nullopt};
    }
    return {sides.start > 0, point};
}

std::int32_t PickPartitionExactly(const TreeBuild& build, const SegList& list) {
    std::int32_t best = -1;
    std::int32_t bestCost = 0;
    for (std::int32_t c = 0; c < list.Count(); ++c) {
        const SegEnds ends = LineEndsOf(build, list[c]);
        if (IsZeroLength(ends)) continue;
        const DividingLine line{ends.xs, ends.ys, ends.xe - ends.xs, ends.ye - ends.ys};
        std::int32_t right = 0, left = 0, cuts = 0;
        for (const SegRecord& seg : list.elements) {
            const FixedDivision division = DivideSegExactly(build, line, seg);
            ++(division.cut ? cuts : division.toRight ? right : left);
        }
        if (right + cuts == 0 || left + cuts == 0) continue;
        const std::int32_t diagonal = line.dx != 0 && line.dy != 0 ? build.rules.diagonalCost : 0;
        const std::int32_t cost = CostOf(build.rules, diagonal, cuts, right, left);
        if (best == -1 || cost < bestCost) {
            best = c;
            bestCost = cost;
        }
    }
    return best;
}

void CutSegExactly(Tree& tree, const SegRecord& seg, FixedVertex point, SideList& headList,
                   SideList& tailList) {
    tree.vertexes.Grow(failure_places::kVertexOfCut);
    const std::int32_t newVertex = tree.vertexes.Count() - 1;
    tree.vertexes[newVertex] = NearestUnits(point);
    tree.fixedVertexes.push_back(point);
    const FixedVertex& start = tree.fixedVertexes[static_cast<std::size_t>(seg.startVertex)];
    const double distance =
        std::hypot(static_cast<double>(point.x) - start.x, static_cast<double>(point.y) - start.y) /
        kFixedUnit;
    SegRecord tail = seg;
    tail.startVertex = newVertex;
    tail.offset = static_cast<std::int16_t>(
        static_cast<std::int32_t>(std::nearbyint(static_cast<double>(seg.offset) + distance)));
    AppendToSideList(tailList, tail);
    headList.Last().endVertex = newVertex;
}

BoundingBox FixedBoxOf(const Tree& tree, const SegList& list) {
    if (list.elements.empty()) return {-32768, 32767, 32767, -32768};
    std::int32_t left = INT32_MAX, bottom = INT32_MAX, right = INT32_MIN, top = INT32_MIN;
    for (const SegRecord& seg : list.elements) {
        const SegEnds ends = FixedEndsOf(tree, seg);
        left = std::min({left, ends.xs, ends.xe});
        right = std::max({right, ends.xs, ends.xe});
        bottom = std::min({bottom, ends.ys, ends.ye});
        top = std::max({top, ends.ys, ends.ye});
    }
    return {static_cast<std::int16_t>(CeilingUnits(top)),
            static_cast<std::int16_t>(FloorUnits(bottom)),
            static_cast<std::int16_t>(FloorUnits(left)),
            static_cast<std::int16_t>(CeilingUnits(right))};
}
