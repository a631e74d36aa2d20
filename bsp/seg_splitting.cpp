/*
 * Finds the line a seg divides by and cuts segs where such a line crosses them. The line comes
 * from the seg's own ends or its linedef's, and the crossing test turns it and another seg into a
 * point for CutSeg. CutSeg does not look at the point's `cut` flag, so its caller must test that
 * first.
 */
#include "bsp/seg_splitting.h"

#include <cmath>

#include "core/failure_places.h"

SegEnds EndsOf(const VertexArray& vertexes, const SegRecord& seg) {
    const VertexRecord& start = vertexes[seg.startVertex];
    const VertexRecord& end = vertexes[seg.endVertex];
    return {start.x, start.y, end.x, end.y};
}

bool IsZeroLength(const SegEnds& seg) { return seg.xs == seg.xe && seg.ys == seg.ye; }

// Works out the partition's terms anew on each call; a loop over many segs against one line can
// call TermsOf once and use the inline overload.
SplitPoint CrossingPoint(const SegEnds& partition, const SegEnds& seg, const BuildRules& rules) {
    return CrossingPoint(TermsOf(partition), seg, rules);
}

SplitPoint FindSplitPoint(const TreeBuild& build, const SegEnds& partition, const SegRecord& seg) {
    return CrossingPoint(partition, EndsOf(build.tree.vertexes, seg), build.rules);
}

namespace {

// The ends of linedef `linedef`, taken without the checked lookups: the
// loader checked every linedef's vertices, and the division and the
// rating's gathering look at the linedef of every seg of every list.
SegEnds KnownLinedefEnds(const Level& level, std::int32_t linedef) {
    const LinedefRecord& line = level.linedefs.elements[static_cast<std::size_t>(linedef)];
    const VertexRecord& start = level.vertexes.elements[static_cast<std::size_t>(line.startVertex)];
    const VertexRecord& end = level.vertexes.elements[static_cast<std::size_t>(line.endVertex)];
    return {start.x, start.y, end.x, end.y};
}

bool FitsNode(std::int32_t run) { return run >= -32768 && run <= 32767; }

}  // namespace

SegEnds LinedefEndsOf(const Level& level, const SegRecord& seg) {
    return KnownLinedefEnds(level, seg.linedef);
}

SegEnds LineEndsOf(const TreeBuild& build, const SegRecord& seg) {
    if (!build.rules.partitionOnLinedef) return KnownEndsOf(build.tree.vertexes, seg);
    return LinedefLine(build.level, seg.linedef, seg.side);
}

SegEnds LinedefLine(const Level& level, std::int32_t linedef, std::int16_t side) {
    SegEnds line = KnownLinedefEnds(level, linedef);
    if (side != 0) line = {line.xe, line.ye, line.xs, line.ys};
    std::int32_t dx = line.xe - line.xs;
    std::int32_t dy = line.ye - line.ys;
    // Both runs are halved together to keep the slope, but each division drops its fraction: from
    // (-30000, 0) to (30000, 101) the run (60000, 101) becomes (30000, 50), so the line ends at
    // (0, 50), half a unit off the linedef.
    while (!FitsNode(dx) || !FitsNode(dy)) {
        dx /= 2;
        dy /= 2;
    }
    return {line.xs, line.ys, line.xs + dx, line.ys + dy};
}

// Takes both x values before both y values, not point by point.
float PointDistance(float ax, float bx, float ay, float by) {
    const double dx = static_cast<double>(ax) - bx;
    const double dy = static_cast<double>(ay) - by;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

void AppendToSideList(SideList& list, const SegRecord& seg) {
    list.Append(seg, failure_places::kSideListed);
}

void CutSeg(Tree& tree, const SegRecord& seg, SplitPoint point, SideList& headList,
            SideList& tailList) {
    VertexArray& vertexes = tree.vertexes;
    vertexes.Grow(failure_places::kVertexOfCut);
    const std::int32_t newVertex = vertexes.Count() - 1;
    vertexes[newVertex] = VertexRecord{point.x, point.y};
    // Keeps the fixed positions at the same indices as the vertices; an empty array means the tree
    // keeps none.
    if (!tree.fixedVertexes.empty()) tree.fixedVertexes.push_back(FixedOf(vertexes[newVertex]));
    const VertexRecord& start = vertexes[seg.startVertex];
    // A single-precision distance, rounded to the nearest unit (not down);
    // the golden-output test holds it (HACKING.md, "Rounding points").
    const float distance = PointDistance(point.x, start.x, point.y, start.y);
    // A seg of offset 16 starting at (0, 0) and cut at (3, 4) gives its tail offset 21.
    const double offset = std::nearbyint(static_cast<double>(seg.offset) + distance);
    SegRecord tail = seg;
    tail.startVertex = newVertex;
    tail.offset = static_cast<std::int16_t>(static_cast<std::int32_t>(offset));
    AppendToSideList(tailList, tail);
    // The head must already be the last entry here, and the two lists must differ, or this would
    // change the tail just appended.
    headList.Last().endVertex = newVertex;
}
