// Where a partition line crosses a seg, and cutting the seg there.
#pragma once

#include <cstdint>

#include "bsp/tree_build.h"
#include "core/records.h"

// The coordinates of a seg's two ends, at full width.
struct SegEnds {
    std::int32_t xs, ys, xe, ye;
};

// The ends of `seg`, looked up in `vertexes`.
SegEnds EndsOf(const VertexArray& vertexes, const SegRecord& seg);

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

// What the crossing needs of the partition alone, its start, direction and
// line constant as singles: the same for every seg tested against one line.
struct PartitionTerms {
    SegEnds ends;
    float x1, y1, dx1, dy1, c1;
};

PartitionTerms TermsOf(const SegEnds& partition);

// CrossingPoint with the partition's terms worked out beforehand.
SplitPoint CrossingPoint(const PartitionTerms& partition, const SegEnds& seg,
                         const BuildRules& rules);

// The same for two segs of the tree being built.
SplitPoint FindSplitPoint(const TreeBuild& build, const SegRecord& partition, const SegRecord& seg);

// Distance between (ax, ay) and (bx, by), as a single.
float PointDistance(float ax, float bx, float ay, float by);

// Cuts `seg` at `point`: appends the new vertex to `vertexes`, appends the
// far piece to `tailList` and ends the copy of `seg` last appended to
// `headList` at the new vertex.
void CutSeg(VertexArray& vertexes, const SegRecord& seg, SplitPoint point, SideList& headList,
            SideList& tailList);

// Appends `seg` to a side list.
void AppendToSideList(SideList& list, const SegRecord& seg);
