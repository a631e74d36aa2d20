#include "bsp/seg_splitting.h"

#include <cmath>

namespace {

// A crossing this close to an endpoint is no cut; the golden-output test holds it (HACKING.md, "Rounding points").
constexpr std::int32_t kNearEndpoint = 7;

bool IsNear(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy) {
    return vx - kNearEndpoint <= x && x <= vx + kNearEndpoint && vy - kNearEndpoint <= y &&
           y <= vy + kNearEndpoint;
}

// A quotient rounded to the nearest integer (ties to even) as a 16-bit value;
// the golden-output test holds it (HACKING.md, "Rounding points").
std::int16_t RoundToInt16(double value) {
    return static_cast<std::int16_t>(static_cast<std::int64_t>(std::nearbyint(value)));
}

}  // namespace

SegEnds EndsOf(const SegRecord& seg) {
    const VertexRecord& start = vertexes[seg.startVertex];
    const VertexRecord& end = vertexes[seg.endVertex];
    return {start.x, start.y, end.x, end.y};
}

SplitPoint CrossingPoint(const SegEnds& partition, const SegEnds& seg) {
    const auto x1 = static_cast<float>(partition.xs);
    const auto y1 = static_cast<float>(partition.ys);
    const auto dx1 = static_cast<float>(partition.xe - partition.xs);
    const auto dy1 = static_cast<float>(partition.ye - partition.ys);
    const auto x3 = static_cast<float>(seg.xs);
    const auto y3 = static_cast<float>(seg.ys);
    const auto dx2 = static_cast<float>(seg.xe - seg.xs);
    const auto dy2 = static_cast<float>(seg.ye - seg.ys);
    const auto d = static_cast<float>(static_cast<double>(dy1) * dx2 - static_cast<double>(dx1) * dy2);
    if (d == 0.0f) return {false, 0, 0};
    const auto c1 = static_cast<float>(static_cast<double>(y1) * dx1 - static_cast<double>(x1) * dy1);
    const auto c2 = static_cast<float>(static_cast<double>(y3) * dx2 - static_cast<double>(x3) * dy2);
    const std::int16_t x = RoundToInt16((static_cast<double>(dx1) * c2 - static_cast<double>(dx2) * c1) / d);
    const std::int16_t y = RoundToInt16((static_cast<double>(dy1) * c2 - static_cast<double>(dy2) * c1) / d);
    const bool near = IsNear(x, y, partition.xs, partition.ys) || IsNear(x, y, partition.xe, partition.ye) ||
                      IsNear(x, y, seg.xs, seg.ys) || IsNear(x, y, seg.xe, seg.ye);
    return {!near, x, y};
}

SplitPoint FindSplitPoint(const SegRecord& partition, const SegRecord& seg) {
    return CrossingPoint(EndsOf(partition), EndsOf(seg));
}

float PointDistance(float ax, float bx, float ay, float by) {
    const double dx = static_cast<double>(ax) - bx;
    const double dy = static_cast<double>(ay) - by;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

void AppendToSideList(SegList& list, const SegRecord& seg) {
    list[list.Count() - 1] = seg;
    list.Grow();
}

void CutSeg(const SegRecord& seg, SplitPoint point, SegList& headList, SegList& tailList) {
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
    headList[headList.Count() - 2].endVertex = static_cast<std::int16_t>(newVertex);
}
