/*
 * Measures how far the seg ends of each subsector lie behind the lines of its own segs' linedefs,
 * and reports the subsectors where that exceeds kConvexSlack. CheckSubsector turns the segs into
 * FacedLines, tests every seg end against every line and keeps the deepest case;
 * FindNonConvexSubsectors collects and sorts these. Records are indexed without checks, so the
 * level's references must be sound beforehand.
 */
#include "inspect/convexity.h"

#include <algorithm>
#include <cmath>

namespace {

// A linedef's line as one of a subsector's segs faces it: `ax`, `ay` on the
// line, `dx`, `dy` along the seg, so the seg faces the line's right.
struct FacedLine {
    std::int64_t ax, ay, dx, dy;
    double length;
    std::int32_t linedef;

    // Positive behind the line, in map units.
    double Behind(PlanePoint p) const {
        // The cross product divided by the length gives a signed distance. For a line from (0, 0)
        // going 128 north, the point (-5, 64) gives (0 * 64 - 128 * -5) / 128 = 5, so it stands 5
        // units behind; (5, 64) gives -5.
        return (static_cast<double>(dx) * (p.y - static_cast<double>(ay)) -
                static_cast<double>(dy) * (p.x - static_cast<double>(ax))) /
               length;
    }
};

bool FacedLineOf(const InspectedLevel& level, const SegRecord& seg, FacedLine& line) {
    const LinedefRecord& linedef = level.linedefs[static_cast<std::size_t>(seg.linedef)];
    const VertexRecord& a = level.vertexes[static_cast<std::size_t>(linedef.startVertex)];
    const VertexRecord& b = level.vertexes[static_cast<std::size_t>(linedef.endVertex)];
    // A seg on the left side runs against its linedef, so the direction is reversed to keep the
    // faced side on the right.
    const std::int64_t sign = seg.side == 0 ? 1 : -1;
    line = {a.x, a.y, sign * (b.x - a.x), sign * (b.y - a.y), 0.0, seg.linedef};
    line.length = std::hypot(static_cast<double>(line.dx), static_cast<double>(line.dy));
    // A linedef of no length has no line to stand behind.
    return line.length > 0;
}

void CheckSubsector(const InspectedLevel& level, std::int32_t index,
                    std::vector<NonConvexSubsector>& found) {
    const SubsectorRecord& s = level.subsectors[static_cast<std::size_t>(index)];
    std::vector<FacedLine> lines;
    for (std::int32_t i = s.firstSeg; i < s.firstSeg + s.numSegs; ++i) {
        FacedLine line;
        if (FacedLineOf(level, level.segs[static_cast<std::size_t>(i)], line))
            lines.push_back(line);
    }
    // Starting at the slack with no seg means that only a strictly greater depth is recorded: an
    // end exactly 2.0 units behind leaves `seg` at -1 and the subsector unreported.
    NonConvexSubsector worst{index, kConvexSlack, -1, -1, -1, 0, 0};
    for (std::int32_t i = s.firstSeg; i < s.firstSeg + s.numSegs; ++i) {
        const SegRecord& seg = level.segs[static_cast<std::size_t>(i)];
        for (const std::int32_t end : {seg.startVertex, seg.endVertex}) {
            const PlanePoint p = PointOf(level, end);
            const VertexRecord& whole = level.vertexes[static_cast<std::size_t>(end)];
            for (const FacedLine& line : lines) {
                const double depth = line.Behind(p);
                if (depth > worst.depth)
                    worst = {index, depth, i, seg.linedef, line.linedef, whole.x, whole.y};
            }
        }
    }
    if (worst.seg >= 0) found.push_back(worst);
}

}  // namespace

std::vector<NonConvexSubsector> FindNonConvexSubsectors(const InspectedLevel& level) {
    std::vector<NonConvexSubsector> found;
    for (std::size_t i = 0; i < level.subsectors.size(); ++i)
        CheckSubsector(level, static_cast<std::int32_t>(i), found);
    // Stable, so subsectors of equal depth stay in index order.
    std::stable_sort(
        found.begin(), found.end(),
        [](const NonConvexSubsector& a, const NonConvexSubsector& b) { return a.depth > b.depth; });
    return found;
}
