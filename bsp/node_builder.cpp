#include "bsp/node_builder.h"

#include <algorithm>
#include <limits>
#include <string>

#include "bsp/partition.h"
#include "bsp/seg_splitting.h"
#include "bsp/subsector.h"
#include "core/console.h"

namespace {

constexpr BoundingBox kEmptyBox{-32768, 32767, 32767, -32768};

bool FitsInt16(std::int32_t value) {
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

std::int16_t ChildOf(std::int16_t subsector) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(subsector) | kSubsectorBit);
}

// The node's partition line; a line longer than a node's 16-bit dx and dy
// can hold cannot be stored, so the level cannot be built.
NodeRecord PartitionNode(const SegRecord& partition) {
    const SegEnds ends = EndsOf(partition);
    const std::int32_t dx = ends.xe - ends.xs;
    const std::int32_t dy = ends.ye - ends.ys;
    if (!FitsInt16(dx) || !FitsInt16(dy)) {
        StopWithInputError("linedef " + std::to_string(partition.linedef) +
                           " is too long to be a partition line (" + std::to_string(dx) + " by " +
                           std::to_string(dy) + " units; a node holds at most 32767)");
    }
    return NodeRecord{static_cast<std::int16_t>(ends.xs), static_cast<std::int16_t>(ends.ys),
                      static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy),
                      kEmptyBox, kEmptyBox, 0, 0};
}

bool RunsSameWay(const NodeRecord& node, const SegEnds& seg) {
    return (node.dx > 0) == (seg.xe - seg.xs > 0) && (node.dy > 0) == (seg.ye - seg.ys > 0);
}

// Sorts every seg of `list` to the right or left of the node's line, cutting
// those that cross it far enough from their ends.
void DivideList(const SegList& list, const SegRecord& partition, NodeRecord node,
                SegList& right, SegList& left) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const SegRecord& seg = list[i];
        const SegEnds ends = EndsOf(seg);
        const std::int64_t a1 = static_cast<std::int64_t>(node.dy) * (ends.xs - node.x);
        const std::int64_t a2 = static_cast<std::int64_t>(node.dx) * (ends.ys - node.y);
        const std::int64_t b1 = static_cast<std::int64_t>(node.dy) * (ends.xe - node.x);
        const std::int64_t b2 = static_cast<std::int64_t>(node.dx) * (ends.ye - node.y);
        const bool toRight = a1 > a2 || (a1 == a2 && (b1 > b2 || (b1 == b2 && RunsSameWay(node, ends))));
        SegList& head = toRight ? right : left;
        SegList& tail = toRight ? left : right;
        AppendToSideList(head, seg);
        if (toRight ? b1 < b2 : b1 > b2) {
            const SplitPoint point = FindSplitPoint(partition, seg);
            if (point.cut) CutSeg(seg, point, head, tail);
        }
    }
}

BoundingBox BoxOf(const SegList& list) {
    BoundingBox box = kEmptyBox;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        for (const std::int16_t vertex : {list[i].startVertex, list[i].endVertex}) {
            const VertexRecord& point = vertexes[vertex];
            box.left = std::min(box.left, point.x);
            box.right = std::max(box.right, point.x);
            box.bottom = std::min(box.bottom, point.y);
            box.top = std::max(box.top, point.y);
        }
    }
    return box;
}

std::int16_t BuildChild(const SegList& side) {
    return NeedsSplit(side) ? CreateNode(side) : ChildOf(MakeSubsector(side));
}

// No seg can divide the list: it becomes one subsector as it stands, and
// the node taken for it is given back.
std::int16_t KeepListWhole(const SegList& list) {
    PrintLine("Partition Node not Found: Nodes will be inaccurate");
    PrintLine("");
    PrintLine("");
    nodes.Shrink(nodes.Count() - 1);
    return ChildOf(MakeSubsector(list));
}

}  // namespace

std::int16_t CreateNode(const SegList& list) {
    const std::int32_t n = nodes.Count() - 1;
    const std::string status = quietMode == -1 ? "" : "Creating Node #" + std::to_string(n) + "...";
    ShowStatus(status);
    nodes.Grow();
    const std::int16_t p = PickPartition(list, static_cast<int>(status.size()));
    if (p == -1) return KeepListWhole(list);
    const SegRecord partition = list[p];
    const NodeRecord node = PartitionNode(partition);
    nodes[n] = node;
    SegList right;
    SegList left;
    right.Create(1);
    left.Create(1);
    DivideList(list, partition, node, right, left);
    if (right.Count() == 1 || left.Count() == 1) {
        StopWithError("Segs not split properly, Node structure will be inaccurate");
    }
    left.Shrink(left.Count() - 1);
    nodes[n].leftBox = BoxOf(left);
    const std::int16_t leftChild = BuildChild(left);
    nodes[n].leftChild = leftChild;
    right.Shrink(right.Count() - 1);
    nodes[n].rightBox = BoxOf(right);
    const std::int16_t rightChild = BuildChild(right);
    nodes[n].rightChild = rightChild;
    return static_cast<std::int16_t>(n);
}
