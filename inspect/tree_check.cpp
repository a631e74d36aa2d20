#include "inspect/tree_check.h"

#include <algorithm>
#include <cmath>

#include "inspect/engine_walk.h"

namespace {

// A cut vertex is rounded to whole units, so the pieces of a cut seg may
// reach a fraction of a unit past the line that cut them; only a reach of
// at least this much counts as crossing.
constexpr double kLeastReach = 1.0;

// A point in 16.16 fixed point, where seg ends stand exactly.
struct Point {
    std::int64_t x, y;
};

Point SegStart(const InspectedLevel& level, const SegRecord& seg) {
    const FixedVertex v = FixedPointOf(level, seg.startVertex);
    return {v.x, v.y};
}

Point SegEnd(const InspectedLevel& level, const SegRecord& seg) {
    const FixedVertex v = FixedPointOf(level, seg.endVertex);
    return {v.x, v.y};
}

// Positive on the right of the partition, negative on its left: the sign
// of dy * (px - x) - dx * (py - y), exact, in 16.16 fixed point.
std::int64_t SideValue(const NodeRecord& node, Point p) {
    return static_cast<std::int64_t>(node.dy) * (p.x - std::int64_t{node.x} * kFixedUnit) -
           static_cast<std::int64_t>(node.dx) * (p.y - std::int64_t{node.y} * kFixedUnit);
}

double DistanceFromLine(const NodeRecord& node, Point p) {
    const double length = std::hypot(static_cast<double>(node.dx), static_cast<double>(node.dy));
    return std::fabs(static_cast<double>(SideValue(node, p))) / length / kFixedUnit;
}

bool IsSplitPiece(const InspectedLevel& level, const SegRecord& seg) {
    if (seg.offset != 0) return true;
    const LinedefRecord& line = level.linedefs[static_cast<std::size_t>(seg.linedef)];
    const std::int32_t start = seg.side == 0 ? line.startVertex : line.endVertex;
    const std::int32_t end = seg.side == 0 ? line.endVertex : line.startVertex;
    const FixedVertex lineStart = FixedPointOf(level, start);
    const FixedVertex lineEnd = FixedPointOf(level, end);
    const Point a = SegStart(level, seg), b = SegEnd(level, seg);
    return a.x != lineStart.x || a.y != lineStart.y || b.x != lineEnd.x || b.y != lineEnd.y;
}

// The first seg names the subsector's sector, whatever its length; a later
// seg of no length bounds nothing, so the sector it faces does not count.
void CheckSubsectorSectors(const InspectedLevel& level, std::int32_t index, TreeFigures& figures) {
    const SubsectorRecord& s = level.subsectors[static_cast<std::size_t>(index)];
    std::vector<std::int32_t> faced;
    for (std::int32_t i = s.firstSeg; i < s.firstSeg + s.numSegs; ++i) {
        const SegRecord& seg = level.segs[static_cast<std::size_t>(i)];
        if (i != s.firstSeg && IsZeroLengthSeg(level, seg)) continue;
        const std::int32_t sector = SegSector(level, seg);
        if (std::find(faced.begin(), faced.end(), sector) == faced.end()) faced.push_back(sector);
    }
    if (faced.size() > 1) figures.twoSectorSubsectors.push_back({index, faced});
}

// The seg reaches across the partition of an ancestor: its ends lie
// strictly on opposite sides of that line.
void CheckCrossings(const InspectedLevel& level, const std::vector<TreeStep>& path,
                    std::int32_t subsector, TreeFigures& figures) {
    const SubsectorRecord& s = level.subsectors[static_cast<std::size_t>(subsector)];
    for (std::int32_t i = s.firstSeg; i < s.firstSeg + s.numSegs; ++i) {
        const SegRecord& seg = level.segs[static_cast<std::size_t>(i)];
        const Point a = SegStart(level, seg), b = SegEnd(level, seg);
        CrossingSeg worst{i, -1, 0.0};
        for (const TreeStep& step : path) {
            const NodeRecord& node = level.nodes[static_cast<std::size_t>(step.node)];
            if (node.dx == 0 && node.dy == 0) continue;
            const std::int64_t sa = SideValue(node, a), sb = SideValue(node, b);
            if (!((sa > 0 && sb < 0) || (sa < 0 && sb > 0))) continue;
            // The part on the side the path does not take is what reaches over.
            const bool pathOnRight = step.side == 0;
            const Point over = (sa > 0) == pathOnRight ? b : a;
            const double reach = DistanceFromLine(node, over);
            if (reach > worst.reach) worst = {i, step.node, reach};
        }
        if (worst.node >= 0 && worst.reach >= kLeastReach) figures.crossingSegs.push_back(worst);
    }
}

}  // namespace

bool IsZeroLengthSeg(const InspectedLevel& level, const SegRecord& seg) {
    const FixedVertex a = FixedPointOf(level, seg.startVertex);
    const FixedVertex b = FixedPointOf(level, seg.endVertex);
    return a.x == b.x && a.y == b.y;
}

TreeParents ParentsOf(const InspectedLevel& level) {
    TreeParents parents{std::vector<TreeStep>(level.nodes.size(), TreeStep{-1, 0}),
                        std::vector<TreeStep>(level.subsectors.size(), TreeStep{-1, 0})};
    if (level.nodes.empty()) return parents;
    // Only the nodes reached from the root: the others are never walked.
    std::vector<std::int32_t> pending = {static_cast<std::int32_t>(level.nodes.size() - 1)};
    while (!pending.empty()) {
        const std::int32_t index = pending.back();
        pending.pop_back();
        const NodeRecord& node = level.nodes[static_cast<std::size_t>(index)];
        for (int side = 0; side < 2; ++side) {
            const std::int32_t child = side == 0 ? node.rightChild : node.leftChild;
            const bool leaf = IsSubsectorChild(child);
            std::vector<TreeStep>& of = leaf ? parents.ofSubsector : parents.ofNode;
            of[static_cast<std::size_t>(leaf ? SubsectorOfChild(child) : child)] = {index, side};
            if (!leaf) pending.push_back(child);
        }
    }
    return parents;
}

std::vector<TreeStep> PathTo(const TreeParents& parents, std::int32_t subsector) {
    std::vector<TreeStep> path;
    for (TreeStep step = parents.ofSubsector[static_cast<std::size_t>(subsector)]; step.node >= 0;
         step = parents.ofNode[static_cast<std::size_t>(step.node)]) {
        path.push_back(step);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

TreeFigures CheckTree(const InspectedLevel& level) {
    TreeFigures figures;
    figures.nodes = static_cast<std::int32_t>(level.nodes.size());
    figures.segs = static_cast<std::int32_t>(level.segs.size());
    figures.subsectors = static_cast<std::int32_t>(level.subsectors.size());
    figures.exactPositions = !level.fixedVertexes.empty();
    for (std::size_t i = 0; i < level.nodes.size(); ++i) {
        if (level.nodes[i].dx == 0 && level.nodes[i].dy == 0)
            figures.zeroLengthPartitions.push_back(static_cast<std::int32_t>(i));
    }
    figures.nonConvexSubsectors = FindNonConvexSubsectors(level);
    figures.nodesOffLines = FindNodesOffLinedefLines(level);
    const TreeParents parents = ParentsOf(level);
    for (std::size_t i = 0; i < level.subsectors.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        const std::vector<TreeStep> path = PathTo(parents, index);
        figures.depth = std::max(figures.depth, static_cast<std::int32_t>(path.size()));
        CheckSubsectorSectors(level, index, figures);
        CheckCrossings(level, path, index, figures);
        const SubsectorRecord& s = level.subsectors[i];
        for (std::int32_t k = s.firstSeg; k < s.firstSeg + s.numSegs; ++k) {
            const SegRecord& seg = level.segs[static_cast<std::size_t>(k)];
            figures.splitSegs += IsSplitPiece(level, seg);
            if (IsZeroLengthSeg(level, seg))
                figures.zeroLengthSegs.push_back({k, PointOf(level, seg.startVertex)});
        }
    }
    return figures;
}
