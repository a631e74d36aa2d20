#include "bsp/seg_splitting.h"

#include <algorithm>
#include <cmath>

namespace {

// Within `near` units of (vx, vy) on both axes; the golden-output test
// holds the classic rules' distance (HACKING.md, "Rounding points").
bool IsNear(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy, std::int32_t near) {
    return vx - near <= x && x <= vx + near && vy - near <= y && y <= vy + near;
}

// A quotient rounded to the nearest integer, ties to even; the
// golden-output test holds it (HACKING.md, "Rounding points").
std::int64_t RoundToInteger(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

// Whether (x, y) lies within the seg's bounding box. A true crossing of a
// seg whose ends lie on opposite sides of the line always does; a point
// outside it comes from single-precision rounding on long, nearly parallel
// lines, and can lie thousands of units off the seg.
bool WithinBox(std::int64_t x, std::int64_t y, const SegEnds& seg) {
    return std::min(seg.xs, seg.xe) <= x && x <= std::max(seg.xs, seg.xe) &&
           std::min(seg.ys, seg.ye) <= y && y <= std::max(seg.ys, seg.ye);
}

// A cut there would leave a piece of no length.
bool IsAnEnd(std::int32_t x, std::int32_t y, const SegEnds& seg) {
    return (x == seg.xs && y == seg.ys) || (x == seg.xe && y == seg.ye);
}

}  // namespace

SegEnds EndsOf(const VertexArray& vertexes, const SegRecord& seg) {
    const VertexRecord& start = vertexes[seg.startVertex];
    const VertexRecord& end = vertexes[seg.endVertex];
    return {start.x, start.y, end.x, end.y};
}

bool IsZeroLength(const SegEnds& seg) { return seg.xs == seg.xe && seg.ys == seg.ye; }

PartitionTerms TermsOf(const SegEnds& partition) {
    const auto x1 = static_cast<float>(partition.xs);
    const auto y1 = static_cast<float>(partition.ys);
    const auto dx1 = static_cast<float>(partition.xe - partition.xs);
    const auto dy1 = static_cast<float>(partition.ye - partition.ys);
    const auto c1 =
        static_cast<float>(static_cast<double>(y1) * dx1 - static_cast<double>(x1) * dy1);
    return {partition, x1, y1, dx1, dy1, c1};
}

SplitPoint CrossingPoint(const PartitionTerms& partition, const SegEnds& seg,
                         const BuildRules& rules) {
    const float dx1 = partition.dx1;
    const float dy1 = partition.dy1;
    const auto x3 = static_cast<float>(seg.xs);
    const auto y3 = static_cast<float>(seg.ys);
    const auto dx2 = static_cast<float>(seg.xe - seg.xs);
    const auto dy2 = static_cast<float>(seg.ye - seg.ys);
    const auto d =
        static_cast<float>(static_cast<double>(dy1) * dx2 - static_cast<double>(dx1) * dy2);
    if (d == 0.0f) return {false, 0, 0};
    const float c1 = partition.c1;
    const auto c2 =
        static_cast<float>(static_cast<double>(y3) * dx2 - static_cast<double>(x3) * dy2);
    const std::int64_t roundedX =
        RoundToInteger((static_cast<double>(dx1) * c2 - static_cast<double>(dx2) * c1) / d);
    const std::int64_t roundedY =
        RoundToInteger((static_cast<double>(dy1) * c2 - static_cast<double>(dy2) * c1) / d);
    const auto x = static_cast<std::int16_t>(roundedX);
    const auto y = static_cast<std::int16_t>(roundedY);
    if (!WithinBox(roundedX, roundedY, seg)) return {false, x, y};
    if (rules.cutEveryCrossing) return {!IsAnEnd(x, y, seg), x, y};
    const SegEnds& line = partition.ends;
    const std::int32_t n = rules.nearEndpoint;
    const bool near = IsNear(x, y, line.xs, line.ys, n) || IsNear(x, y, line.xe, line.ye, n) ||
                      IsNear(x, y, seg.xs, seg.ys, n) || IsNear(x, y, seg.xe, seg.ye, n);
    return {!near, x, y};
}

SplitPoint CrossingPoint(const SegEnds& partition, const SegEnds& seg, const BuildRules& rules) {
    return CrossingPoint(TermsOf(partition), seg, rules);
}

SplitPoint FindSplitPoint(const TreeBuild& build, const SegRecord& partition,
                          const SegRecord& seg) {
    const VertexArray& vertexes = build.tree.vertexes;
    return CrossingPoint(EndsOf(vertexes, partition), EndsOf(vertexes, seg), build.rules);
}

float PointDistance(float ax, float bx, float ay, float by) {
    const double dx = static_cast<double>(ax) - bx;
    const double dy = static_cast<double>(ay) - by;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

void AppendToSideList(SideList& list, const SegRecord& seg) { list.Append(seg); }

void CutSeg(VertexArray& vertexes, const SegRecord& seg, SplitPoint point, SideList& headList,
            SideList& tailList) {
    vertexes.Grow();
    const std::int32_t newVertex = vertexes.Count() - 1;
    vertexes[newVertex] = VertexRecord{point.x, point.y};
    const VertexRecord& start = vertexes[seg.startVertex];
    // A single-precision distance, rounded to the nearest unit (not down);
    // the golden-output test holds it (HACKING.md, "Rounding points").
    const float distance = PointDistance(point.x, start.x, point.y, start.y);
    const double offset = std::nearbyint(static_cast<double>(seg.offset) + distance);
    SegRecord tail = seg;
    tail.startVertex = static_cast<std::int16_t>(newVertex);
    tail.offset = static_cast<std::int16_t>(static_cast<std::int32_t>(offset));
    AppendToSideList(tailList, tail);
    headList.Last().endVertex = static_cast<std::int16_t>(newVertex);
}
