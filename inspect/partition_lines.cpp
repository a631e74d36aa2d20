/*
 * Finds the nodes whose partition line matches no linedef's line, and measures how far each runs
 * from the nearest one. The linedefs are first turned into a set of canonical line keys, so a node
 * can be settled by one lookup; those too long for a node's 16 bits are also listed for a slower,
 * tolerant comparison. A node that fails both tests gets a search through the linedefs for its
 * nearest line. Linedef vertex indexes are used unchecked, so they must already be in range.
 */
#include "inspect/partition_lines.h"

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>
#include <tuple>

namespace {

struct Direction {
    std::int64_t x, y;
};

// One key per line of the plane: its direction in lowest terms, pointing
// right or straight up, and the cross product of that with any point on it.
using LineKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

// Segments on one line get equal keys whichever way they run. Through (0, 3), direction (-4, -2)
// is divided by 2 and flipped to (2, 1), with cross product 2*3 - 1*0 = 6; the point (4, 5) gives
// 2*5 - 1*4 = 6 as well. A zero direction must not come here, as the divisor would be 0.
LineKey KeyOf(std::int64_t px, std::int64_t py, Direction d) {
    const std::int64_t divisor = std::gcd(d.x, d.y);
    d = {d.x / divisor, d.y / divisor};
    if (d.x < 0 || (d.x == 0 && d.y < 0)) d = {-d.x, -d.y};
    return {d.x, d.y, d.x * py - d.y * px};
}

bool FitsNode(std::int64_t value) { return value >= -32768 && value <= 32767; }

// The halvings a linedef's dx and dy need to fit a node's.
int HalvingsNeeded(Direction d) {
    // A dx of 40000 does not fit but 20000 does, which takes one halving. The loop ends because
    // repeated shifts bring a value down to 0 or -1.
    int halvings = 0;
    while (!FitsNode(d.x >> halvings) || !FitsNode(d.y >> halvings)) ++halvings;
    return halvings;
}

// Both parts must flip together for the reverse direction, since flipping one alone gives a
// mirrored line. For a dx of 40001 and one halving, 20000 and 20001 pass (off by 1, under 2) and
// 19999 fails (off by 3).
bool IsHalvedFrom(const NodeRecord& node, Direction d, int halvings) {
    const std::int64_t scale = std::int64_t{1} << halvings;
    const auto near = [&](std::int64_t part, std::int64_t whole) {
        return std::llabs(part * scale - whole) < scale;
    };
    return (near(node.dx, d.x) && near(node.dy, d.y)) ||
           (near(node.dx, -d.x) && near(node.dy, -d.y));
}

Direction DirectionOf(const VertexRecord& a, const VertexRecord& b) {
    return {static_cast<std::int64_t>(b.x) - a.x, static_cast<std::int64_t>(b.y) - a.y};
}

bool HasNoLength(const NodeRecord& node) { return node.dx == 0 && node.dy == 0; }

double DistanceFromLine(const VertexRecord& a, Direction d, double px, double py) {
    return std::fabs(static_cast<double>(d.x) * (py - a.y) -
                     static_cast<double>(d.y) * (px - a.x)) /
           std::hypot(static_cast<double>(d.x), static_cast<double>(d.y));
}

// The linedef whose line runs nearest the node, among those whose box,
// widened by kNearLine, holds the node's start.
void FindNearestLine(const InspectedLevel& level, NodeOffLines& off) {
    // If no linedef qualifies, the index stays -1 and the distance stays kNearLine. The strict
    // comparison below leaves out a line exactly that far away and lets the lowest-numbered
    // linedef win a tie.
    off.nearestLinedef = -1;
    off.off = kNearLine;
    for (std::size_t i = 0; i < level.linedefs.size(); ++i) {
        const LinedefRecord& line = level.linedefs[i];
        const VertexRecord& a = level.vertexes[static_cast<std::size_t>(line.startVertex)];
        const VertexRecord& b = level.vertexes[static_cast<std::size_t>(line.endVertex)];
        const Direction d = DirectionOf(a, b);
        if ((d.x == 0 && d.y == 0) || off.x < std::min(a.x, b.x) - kNearLine ||
            off.x > std::max(a.x, b.x) + kNearLine || off.y < std::min(a.y, b.y) - kNearLine ||
            off.y > std::max(a.y, b.y) + kNearLine)
            continue;
        // The farther end counts, so a linedef that merely crosses the node near its start does
        // not pass for a close match.
        const double distance = std::max(DistanceFromLine(a, d, off.x, off.y),
                                         DistanceFromLine(a, d, off.x + static_cast<double>(off.dx),
                                                          off.y + static_cast<double>(off.dy)));
        if (distance < off.off) {
            off.off = distance;
            off.nearestLinedef = static_cast<std::int32_t>(i);
        }
    }
}

}  // namespace

bool OnLinedefLine(const NodeRecord& node, const VertexRecord& a, const VertexRecord& b) {
    const Direction d = DirectionOf(a, b);
    if (HasNoLength(node) || (d.x == 0 && d.y == 0)) return false;
    if (d.x * (node.y - a.y) - d.y * (node.x - a.x) != 0) return false;
    if (d.x * node.dy - d.y * node.dx == 0) return true;
    const int halvings = HalvingsNeeded(d);
    // Only a linedef too long for a node may match inexactly; for the others the parallel test
    // above is final.
    return halvings > 0 && IsHalvedFrom(node, d, halvings);
}

std::vector<NodeOffLines> FindNodesOffLinedefLines(const InspectedLevel& level) {
    std::set<LineKey> lines;
    std::vector<std::size_t> halvedLines;
    for (std::size_t i = 0; i < level.linedefs.size(); ++i) {
        const LinedefRecord& line = level.linedefs[i];
        const VertexRecord& a = level.vertexes[static_cast<std::size_t>(line.startVertex)];
        const VertexRecord& b = level.vertexes[static_cast<std::size_t>(line.endVertex)];
        const Direction d = DirectionOf(a, b);
        if (d.x == 0 && d.y == 0) continue;
        lines.insert(KeyOf(a.x, a.y, d));
        if (HalvingsNeeded(d) > 0) halvedLines.push_back(i);
    }
    const auto onHalvedLine = [&](const NodeRecord& node) {
        for (const std::size_t i : halvedLines) {
            const LinedefRecord& line = level.linedefs[i];
            if (OnLinedefLine(node, level.vertexes[static_cast<std::size_t>(line.startVertex)],
                              level.vertexes[static_cast<std::size_t>(line.endVertex)]))
                return true;
        }
        return false;
    };
    std::vector<NodeOffLines> found;
    for (std::size_t i = 0; i < level.nodes.size(); ++i) {
        const NodeRecord& node = level.nodes[i];
        // The length test must come first, because KeyOf cannot take a zero direction.
        if (HasNoLength(node) || lines.contains(KeyOf(node.x, node.y, {node.dx, node.dy})) ||
            onHalvedLine(node))
            continue;
        NodeOffLines off{static_cast<std::int32_t>(i), node.x, node.y, node.dx, node.dy, -1, 0.0};
        FindNearestLine(level, off);
        found.push_back(off);
    }
    return found;
}
