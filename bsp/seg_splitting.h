// Where a partition line crosses a seg, and cutting the seg there.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bsp/tree_build.h"
#include "core/records.h"

// The coordinates of a seg's two ends, at full width.
struct SegEnds {
    std::int32_t xs, ys, xe, ye;
};

// The ends of `seg`, looked up in `vertexes`.
SegEnds EndsOf(const VertexArray& vertexes, const SegRecord& seg);

// The ends of a seg of the tree, whose vertices all exist: the loader
// checked every linedef's, and each cut appends its own. Taken without the
// checked lookups of EndsOf where every seg of every list is looked at:
// gathering a list for its rating, boxing and dividing it.
inline SegEnds KnownEndsOf(const VertexArray& vertexes, const SegRecord& seg) {
    const VertexRecord& start = vertexes.elements[static_cast<std::size_t>(seg.startVertex)];
    const VertexRecord& end = vertexes.elements[static_cast<std::size_t>(seg.endVertex)];
    return {start.x, start.y, end.x, end.y};
}

// The line a seg divides by as a partition: its own rounded ends, or under
// rules that take linedef lines its linedef's two ends, run the seg's way,
// with the run halved as often as a node's 16-bit dx and dy need.
SegEnds LineEndsOf(const TreeBuild& build, const SegRecord& seg);

// The line of linedef `linedef` of `level` as a partition: from its start
// to its end, or the other way for side 1, halved to fit a node.
SegEnds LinedefLine(const Level& level, std::int32_t linedef, std::int16_t side);

// The two ends of the seg's linedef, as the level gives them.
SegEnds LinedefEndsOf(const Level& level, const SegRecord& seg);

// A seg whose two ends stand at the same place: every point lies on its
// line, so it can divide nothing.
bool IsZeroLength(const SegEnds& seg);

struct SplitPoint {
    bool cut;
    std::int16_t x, y;
};

// The crossing of the lines through `partition` and `seg`, rounded to whole
// units. `cut` is false when the lines are parallel, when the crossing lies
// outside the seg's bounding box (rounding on long, nearly parallel lines),
// or when it lies near any of the four endpoints (within the rules'
// `nearEndpoint` units on both axes): such a seg is left whole rather than
// cut into a sliver. Under rules that cut every crossing, the last test is
// only whether the crossing is the seg's start or its end.
SplitPoint CrossingPoint(const SegEnds& partition, const SegEnds& seg, const BuildRules& rules);

// A seg's start, direction and line constant (y·dx - x·dy) as singles, as
// the crossing takes them of both lines.
struct LineSingles {
    float x, y, dx, dy, c;
};

inline LineSingles SinglesOf(const SegEnds& seg) {
    const auto x = static_cast<float>(seg.xs);
    const auto y = static_cast<float>(seg.ys);
    const auto dx = static_cast<float>(seg.xe - seg.xs);
    const auto dy = static_cast<float>(seg.ye - seg.ys);
    const auto c = static_cast<float>(static_cast<double>(y) * dx - static_cast<double>(x) * dy);
    return {x, y, dx, dy, c};
}

// What the crossing needs of the partition alone: the same for every seg
// tested against one line.
struct PartitionTerms {
    SegEnds ends;
    LineSingles line;
};

inline PartitionTerms TermsOf(const SegEnds& partition) {
    return {partition, SinglesOf(partition)};
}

namespace crossing {

// Within `near` units of (vx, vy) on both axes; the golden-output test
// holds the classic rules' distance (HACKING.md, "Rounding points").
inline bool IsNear(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy,
                   std::int32_t near) {
    return vx - near <= x && x <= vx + near && vy - near <= y && y <= vy + near;
}

// A quotient rounded to the nearest integer, ties to even, as
// std::nearbyint rounds under the default rounding mode; the golden-output
// test holds it (HACKING.md, "Rounding points"). Adding 1.5 * 2^52 leaves
// no bits below the units, so the sum is rounded to a whole number by the
// addition itself: exact for every quotient below 2^51, and a crossing's
// quotients stay below 2^50 (16-bit coordinates, a determinant of at least
// 1). Done inline, it saves the library call on every crossing rated.
inline std::int64_t RoundToInteger(double value) {
    constexpr double kUnitsOnly = 6755399441055744.0;
    if (!(std::fabs(value) < 2251799813685248.0)) {
        return static_cast<std::int64_t>(std::nearbyint(value));
    }
    return static_cast<std::int64_t>((value + kUnitsOnly) - kUnitsOnly);
}

// Whether (x, y) lies within the seg's bounding box. A true crossing of a
// seg whose ends lie on opposite sides of the line always does; a point
// outside it comes from single-precision rounding on long, nearly parallel
// lines, and can lie thousands of units off the seg.
inline bool WithinBox(std::int64_t x, std::int64_t y, const SegEnds& seg) {
    return std::min(seg.xs, seg.xe) <= x && x <= std::max(seg.xs, seg.xe) &&
           std::min(seg.ys, seg.ye) <= y && y <= std::max(seg.ys, seg.ye);
}

// Whether (x, y) is one of the seg's ends, where a cut would leave a piece
// of no length.
inline bool IsAnEnd(std::int32_t x, std::int32_t y, const SegEnds& seg) {
    return (x == seg.xs && y == seg.ys) || (x == seg.xe && y == seg.ye);
}

}  // namespace crossing

// CrossingPoint with the partition's terms worked out beforehand. Inline,
// so that the rating, which tests every seg that crosses a candidate, takes
// the result from registers.
inline SplitPoint CrossingPoint(const PartitionTerms& partition, const SegEnds& seg,
                                const BuildRules& rules) {
    using crossing::RoundToInteger;
    const float dx1 = partition.line.dx;
    const float dy1 = partition.line.dy;
    const LineSingles crossed = SinglesOf(seg);
    const float dx2 = crossed.dx;
    const float dy2 = crossed.dy;
    const auto d =
        static_cast<float>(static_cast<double>(dy1) * dx2 - static_cast<double>(dx1) * dy2);
    if (d == 0.0f) return {false, 0, 0};
    const float c1 = partition.line.c;
    const float c2 = crossed.c;
    const std::int64_t roundedX =
        RoundToInteger((static_cast<double>(dx1) * c2 - static_cast<double>(dx2) * c1) / d);
    const std::int64_t roundedY =
        RoundToInteger((static_cast<double>(dy1) * c2 - static_cast<double>(dy2) * c1) / d);
    const auto x = static_cast<std::int16_t>(roundedX);
    const auto y = static_cast<std::int16_t>(roundedY);
    if (!crossing::WithinBox(roundedX, roundedY, seg)) return {false, x, y};
    if (rules.cutEveryCrossing) {
        return {rules.keepZeroLengthPieces || !crossing::IsAnEnd(x, y, seg), x, y};
    }
    const SegEnds& line = partition.ends;
    const std::int32_t n = rules.nearEndpoint;
    const bool near = crossing::IsNear(x, y, line.xs, line.ys, n) ||
                      crossing::IsNear(x, y, line.xe, line.ye, n) ||
                      crossing::IsNear(x, y, seg.xs, seg.ys, n) ||
                      crossing::IsNear(x, y, seg.xe, seg.ye, n);
    return {!near, x, y};
}

// The same for a seg of the tree being built and the partition's line.
SplitPoint FindSplitPoint(const TreeBuild& build, const SegEnds& partition, const SegRecord& seg);

// Distance between (ax, ay) and (bx, by), as a single.
float PointDistance(float ax, float bx, float ay, float by);

// Cuts `seg` at `point`: appends the new vertex to `tree` (its fixed
// position too, where the tree keeps them), appends the far piece to
// `tailList` and ends the copy of `seg` last appended to `headList` at the
// new vertex.
void CutSeg(Tree& tree, const SegRecord& seg, SplitPoint point, SideList& headList,
            SideList& tailList);

// Appends `seg` to a side list.
void AppendToSideList(SideList& list, const SegRecord& seg);
