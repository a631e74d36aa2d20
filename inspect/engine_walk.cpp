/*
 * Finds the subsector of a point by descending the node tree in fixed-point arithmetic, and checks
 * that a tree can be descended at all. CheckTreeReferences has to succeed before EngineSubsector
 * or SubsectorSector is called, because both index records without checks and a looping tree could
 * keep the descent from ending. The root is the last node, for the check as for the descent.
 */
#include "inspect/engine_walk.h"

#include <vector>

#include "core/build_rules.h"

namespace {

constexpr std::uint32_t kSignBit = 0x80000000u;

// The product is formed in 64 bits, since it can exceed 32 before the shift brings it back to
// scale.
Fixed FixedMul(Fixed a, Fixed b) {
    return static_cast<Fixed>((static_cast<std::int64_t>(a) * b) >> kFractionBits);
}

// Differences wrap as the game's 32-bit arithmetic does.
Fixed WrappedDifference(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// `reached` has one flag per node and is not reset, so a checker serves for a single walk.
struct TreeChecker {
    const InspectedLevel& level;
    std::vector<bool> reached;

    std::string CheckSubsector(std::int32_t index) const {
        const SubsectorRecord& s = level.subsectors[static_cast<std::size_t>(index)];
        // An empty subsector is refused as well, because SubsectorSector reads its first seg.
        if (s.numSegs <= 0 || s.firstSeg < 0 ||
            s.firstSeg + s.numSegs > static_cast<std::int32_t>(level.segs.size())) {
            return "subsector " + std::to_string(index) + " holds segs that do not exist";
        }
        for (std::int32_t i = s.firstSeg; i < s.firstSeg + s.numSegs; ++i) {
            const SegRecord& seg = level.segs[static_cast<std::size_t>(i)];
            const auto vertexCount = static_cast<std::int64_t>(level.vertexes.size());
            if (seg.startVertex < 0 || seg.endVertex < 0 || seg.startVertex >= vertexCount ||
                seg.endVertex >= vertexCount) {
                return "seg " + std::to_string(i) + " uses a vertex that does not exist";
            }
            if (SegSector(level, seg) < 0) {
                return "seg " + std::to_string(i) + " lies on a side without a sidedef or sector";
            }
        }
        return "";
    }

    // Iterative, so a deep or looping tree in a damaged file cannot
    // exhaust the stack.
    std::string CheckFrom(std::int32_t root) {
        std::vector<std::int32_t> pending = {root};
        while (!pending.empty()) {
            const std::int32_t child = pending.back();
            pending.pop_back();
            if (IsSubsectorChild(child)) {
                if (SubsectorOfChild(child) >= static_cast<std::int32_t>(level.subsectors.size())) {
                    return "a node leads to subsector " + std::to_string(SubsectorOfChild(child)) +
                           ", which does not exist";
                }
                continue;
            }
            if (child >= static_cast<std::int32_t>(level.nodes.size())) {
                return "a node leads to node " + std::to_string(child) + ", which does not exist";
            }
            // Catches both loops and shared branches. As no node is expanded twice, the walk ends
            // after at most two children per node besides the root.
            if (reached[static_cast<std::size_t>(child)]) {
                return "node " + std::to_string(child) + " is reached twice";
            }
            reached[static_cast<std::size_t>(child)] = true;
            pending.push_back(level.nodes[static_cast<std::size_t>(child)].rightChild);
            pending.push_back(level.nodes[static_cast<std::size_t>(child)].leftChild);
        }
        return "";
    }
};

}  // namespace

// Returns 0 for the right side and 1 for the left.
int EnginePointOnSide(Fixed x, Fixed y, const NodeRecord& node) {
    const Fixed nodeX = ToFixed(node.x), nodeY = ToFixed(node.y);
    const Fixed nodeDx = ToFixed(node.dx), nodeDy = ToFixed(node.dy);
    if (nodeDx == 0) {
        // A point exactly on an upright partition counts as west of it: left (1) if the node runs
        // north, right (0) if it runs south. On a level partition it likewise counts as south.
        if (x <= nodeX) return nodeDy > 0;
        return nodeDy < 0;
    }
    if (nodeDy == 0) {
        if (y <= nodeY) return nodeDx < 0;
        return nodeDx > 0;
    }
    const Fixed dx = WrappedDifference(x, nodeX);
    const Fixed dy = WrappedDifference(y, nodeY);
    // Operands of opposite signs decide the side without a product.
    if ((static_cast<std::uint32_t>(nodeDy) ^ static_cast<std::uint32_t>(nodeDx) ^
         static_cast<std::uint32_t>(dx) ^ static_cast<std::uint32_t>(dy)) &
        kSignBit) {
        // An odd number of negative signs means that the two products below would differ in sign,
        // so the sign of nodeDy * dx alone tells which is larger: negative gives 1, as the final
        // comparison would.
        return ((static_cast<std::uint32_t>(nodeDy) ^ static_cast<std::uint32_t>(dx)) & kSignBit)
                   ? 1
                   : 0;
    }
    // The products keep whole numbers only, and a tie goes left. For a node at (0, 0) running (64,
    // 64) and the point (10.005, 10), 64 * 10.005 = 640.32 becomes 640, equal to 64 * 10, so the
    // result is 1 although the point lies slightly to the right. An exact test would disagree with
    // this close to the line.
    const Fixed left = FixedMul(nodeDy >> kFractionBits, dx);
    const Fixed right = FixedMul(dy, nodeDx >> kFractionBits);
    return right < left ? 0 : 1;
}

std::int32_t EngineSubsector(const InspectedLevel& level, Fixed x, Fixed y) {
    // Without nodes the level is a single subsector, which CheckTreeReferences has made sure of.
    if (level.nodes.empty()) return 0;
    auto child = static_cast<std::int32_t>(level.nodes.size() - 1);
    while (!IsSubsectorChild(child)) {
        const NodeRecord& node = level.nodes[static_cast<std::size_t>(child)];
        child = EnginePointOnSide(x, y, node) == 0 ? node.rightChild : node.leftChild;
    }
    return SubsectorOfChild(child);
}

// Each index on the way from seg to sector is checked, and a bad one gives -1, so CheckSubsector
// can call this on unverified records.
std::int32_t SegSector(const InspectedLevel& level, const SegRecord& seg) {
    if (seg.linedef < 0 || seg.linedef >= static_cast<std::int32_t>(level.linedefs.size()))
        return -1;
    const LinedefRecord& line = level.linedefs[static_cast<std::size_t>(seg.linedef)];
    const std::int32_t side = seg.side == 0 ? line.rightSidedef : line.leftSidedef;
    if (side < 0 || side >= static_cast<std::int32_t>(level.sidedefs.size())) return -1;
    const std::int32_t sector = level.sidedefs[static_cast<std::size_t>(side)].sector;
    if (sector < 0 || sector >= static_cast<std::int32_t>(level.sectors.size())) return -1;
    return sector;
}

// The first seg alone decides the sector; the others are not compared with it.
std::int32_t SubsectorSector(const InspectedLevel& level, std::int32_t subsector) {
    const SubsectorRecord& s = level.subsectors[static_cast<std::size_t>(subsector)];
    return SegSector(level, level.segs[static_cast<std::size_t>(s.firstSeg)]);
}

std::string CheckTreeReferences(const InspectedLevel& level) {
    // DOOM nodes name a child in 15 bits; the extended formats in 31.
    if (level.treeFormat.empty() &&
        level.nodes.size() > static_cast<std::size_t>(kMostDoomNodeRecords))
        return "NODES holds more records than a child reference can name";
    TreeChecker checker{level, std::vector<bool>(level.nodes.size(), false)};
    // Every subsector is checked here, whether or not a node leads to it, so the walk from the
    // root need only confirm that a subsector's number exists.
    for (std::size_t i = 0; i < level.subsectors.size(); ++i) {
        std::string fault = checker.CheckSubsector(static_cast<std::int32_t>(i));
        if (!fault.empty()) return fault;
    }
    if (level.nodes.empty())
        return level.subsectors.size() == 1 ? "" : "the tree has no node but several subsectors";
    return checker.CheckFrom(static_cast<std::int32_t>(level.nodes.size() - 1));
}
