#include "bsp/seg_splitting.h"

#include <cmath>

#include "core/failure_places.h"

SegEnds EndsOf(const VertexArray& vertexes, const SegRecord& seg) {
    const VertexRecord& start = vertexes[seg.startVertex];
    const VertexRecord& end = vertexes[seg.endVertex];
    return {start.x, start.y, end.x, end.y};
}

bool IsZeroLength(const SegEnds& seg) { return seg.xs == seg.xe && seg.ys == seg.ye; }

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

void AppendToSideList(SideList& list, const SegRecord& seg) {
    list.Append(seg, failure_places::kSideListed);
}

void CutSeg(VertexArray& vertexes, const SegRecord& seg, SplitPoint point, SideList& headList,
            SideList& tailList) {
    vertexes.Grow(failure_places::kVertexOfCut);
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
