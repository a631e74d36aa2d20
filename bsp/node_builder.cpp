#include "bsp/node_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bsp/deferred_status.h"
#include "bsp/fixed_point_cut.h"
#include "bsp/level_line_partition.h"
#include "bsp/partition.h"
#include "bsp/seg_generation.h"
#include "bsp/seg_splitting.h"
#include "bsp/side_rule.h"
#include "bsp/subsector.h"
#include "bsp/subtree_tasks.h"
#include "core/failure_places.h"
#include "core/level_references.h"
#include "core/worker_pool.h"

namespace {

constexpr BoundingBox kEmptyBox{-32768, 32767, 32767, -32768};

bool FitsInt16(std::int32_t value) {
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

NodeRecord NodeOf(const DividingLine& line) {
    return NodeRecord{static_cast<std::int16_t>(line.x),
                      static_cast<std::int16_t>(line.y),
                      static_cast<std::int16_t>(line.dx),
                      static_cast<std::int16_t>(line.dy),
                      kEmptyBox,
                      kEmptyBox,
                      0,
                      0};
}

// The line of the partition seg; a line longer than a node's 16-bit dx and
// dy can hold cannot be stored, so the level cannot be built.
DividingLine PartitionLine(const TreeBuild& build, const SegRecord& partition) {
    const SegEnds ends = LineEndsOf(build, partition);
    const std::int32_t dx = ends.xe - ends.xs;
    const std::int32_t dy = ends.ye - ends.ys;
    if (!FitsInt16(dx) || !FitsInt16(dy)) {
        StopWithInputError("linedef " + std::to_string(partition.linedef) +
                           " is too long to be a partition line (" + std::to_string(dx) + " by " +
                           std::to_string(dy) + " units; a node holds at most 32767)");
    }
    return {ends.xs, ends.ys, dx, dy};
}

struct SideLists {
    SideList right, left;

    // Each side has room for every seg of the `divided` list, so that no
    // append moves the ones before it; only cuts can ask for more.
    SideLists(ArrayLimits limits, const SegList& divided)
        : right(limits, divided.Count()), left(limits, divided.Count()) {}
};

// Sorts every seg of `list` to the right or left of the partition's line,
// cutting those that cross it where the rules allow; a crossing seg left
// whole goes where the rules place it.
void DivideList(TreeBuild& build, const SegList& list, const DividingLine& line, SideList& right,
                SideList& left, bool exactly) {
    const SegEnds partition{line.x, line.y, line.x + line.dx, line.y + line.dy};
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const SegRecord& seg = list[i];
        if (exactly) {
            const FixedDivision division = DivideSegExactly(build, line, seg);
            SideList& head = division.toRight ? right : left;
            AppendToSideList(head, seg);
            if (division.cut)
                CutSegExactly(build.tree, seg, *division.cut, head,
                              division.toRight ? left : right);
            continue;
        }
        const PlacedSeg placed = Place(build, line, seg);
        const SplitPoint point =
            Crosses(placed.sides) ? FindSplitPoint(build, partition, seg) : SplitPoint{false, 0, 0};
        const bool toRight = point.cut
                                 ? GoesRight(line, placed.way, placed.sides)
                                 : GoesRightWhole(line, placed.way, placed.sides, build.rules);
        SideList& head = toRight ? right : left;
        SideList& tail = toRight ? left : right;
        AppendToSideList(head, seg);
        if (point.cut) CutSeg(build.tree, seg, point, head, tail);
    }
}

void DivideList(TreeBuild& build, const SegList& list, const DividingLine& line, SideLists& sides) {
    DivideList(build, list, line, sides.right, sides.left, build.rules.exactCuts);
}

bool HasEmptySide(const SideLists& sides) {
    return sides.right.Count() == 0 || sides.left.Count() == 0;
}

// Sorts every seg of `list` to the side of `line` that it goes to, whole.
void SortWhole(const TreeBuild& build, const SegList& list, const DividingLine& line,
               SideList& right, SideList& left) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const SegEnds ends = EndsOf(build.tree.vertexes, list[i]);
        AppendToSideList(GoesRightWhole(line, ends, build.rules) ? right : left, list[i]);
    }
}

BoundingBox BoxOf(const Tree& tree, const SegList& list) {
    if (!tree.fixedVertexes.empty()) return FixedBoxOf(tree, list);
    const VertexArray& vertexes = tree.vertexes;
    BoundingBox box = kEmptyBox;
    for (const SegRecord& seg : list.elements) {
        const SegEnds ends = KnownEndsOf(vertexes, seg);
        for (const auto& [x, y] : {std::pair{ends.xs, ends.ys}, std::pair{ends.xe, ends.ye}}) {
            box.left = std::min(box.left, static_cast<std::int16_t>(x));
            box.right = std::max(box.right, static_cast<std::int16_t>(x));
            box.bottom = std::min(box.bottom, static_cast<std::int16_t>(y));
            box.top = std::max(box.top, static_cast<std::int16_t>(y));
        }
    }
    return box;
}

// The nodes whose subtrees are being built, the newest last. The tree is
// built on this stack instead of the thread's own: a level of one-sided
// chains gives a tree as deep as the level has segs, deeper than a thread's
// stack holds frames for, and a worker's stack is no larger.
class OpenNodes;

// Node n takes `line` and the two side lists, and is opened: pushed on
// `open`, its right subtree perhaps offered to the team. Its left subtree
// is built first, then its right one, as one thread builds them, whatever
// thread builds the right one.
void OpenNodeFor(TreeBuild& build, std::int32_t n, const DividingLine& line, SideList& rightSide,
                 SideList& leftSide, OpenNodes& open);

// The sector with the largest total of |dx| + |dy| over the segs that face
// it; of equal totals, the one faced by the earliest seg.
std::int32_t MajorSector(const TreeBuild& build, const SegList& list) {
    struct Weight {
        std::int32_t sector;
        std::int64_t total;
    };
    std::vector<Weight> weights;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const std::int32_t sector = SectorOf(build.level, list[i]);
        const SegEnds ends = EndsOf(build.tree.vertexes, list[i]);
        auto at = std::find_if(weights.begin(), weights.end(),
                               [&](const Weight& weight) { return weight.sector == sector; });
        if (at == weights.end()) at = weights.insert(weights.end(), Weight{sector, 0});
        at->total += std::abs(ends.xe - ends.xs) + std::abs(ends.ye - ends.ys);
    }
    auto major = weights.begin();
    for (auto at = weights.begin(); at != weights.end(); ++at) {
        if (at->total > major->total) major = at;
    }
    return major->sector;
}

int Sign(std::int32_t value) { return (value > 0) - (value < 0); }

// A node's 16-bit dx and dy hold at most this many units each way.
constexpr std::int32_t kLongestPeel = 32767;

// The seg's own line moved one unit into its right side: along x for a seg
// that runs at least as much in y as in x, along y otherwise. None when a
// node cannot hold the line.
std::optional<DividingLine> PeelLine(const SegEnds& seg) {
    const std::int32_t dx = seg.xe - seg.xs;
    const std::int32_t dy = seg.ye - seg.ys;
    if (std::abs(dx) > kLongestPeel || std::abs(dy) > kLongestPeel) return std::nullopt;
    const bool steep = std::abs(dy) >= std::abs(dx);
    const std::int32_t x = seg.xs + (steep ? Sign(dy) : 0);
    const std::int32_t y = seg.ys + (steep ? 0 : -Sign(dx));
    if (!FitsInt16(x) || !FitsInt16(y)) return std::nullopt;
    return DividingLine{x, y, dx, dy};
}

// How far a peel line falls short of dividing the list by sector: the segs
// on each side that face another sector than the first seg on that side.
// None when a side would be empty.
std::optional<std::int32_t> MixOf(const TreeBuild& build, const SegList& list,
                                  const DividingLine& line) {
    std::optional<std::int32_t> firstSector[2];
    std::int32_t mix = 0;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const SegEnds ends = EndsOf(build.tree.vertexes, list[i]);
        const int side = GoesRightWhole(line, ends, build.rules) ? 0 : 1;
        const std::int32_t sector = SectorOf(build.level, list[i]);
        if (!firstSector[side]) firstSector[side] = sector;
        if (*firstSector[side] != sector) ++mix;
    }
    if (!firstSector[0] || !firstSector[1]) return std::nullopt;
    return mix;
}

// The peel line of least mix among the segs that face another sector than
// the major one, the first of equals; none when no such line divides the list.
std::optional<DividingLine> BestPeelLine(const TreeBuild& build, const SegList& list,
                                         std::int32_t majorSector) {
    std::optional<DividingLine> best;
    std::int32_t bestMix = 0;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const SegEnds ends = EndsOf(build.tree.vertexes, list[i]);
        if (SectorOf(build.level, list[i]) == majorSector || IsZeroLength(ends)) continue;
        const std::optional<DividingLine> line = PeelLine(ends);
        if (!line) continue;
        const std::optional<std::int32_t> mix = MixOf(build, list, *line);
        if (mix && (!best || *mix < bestMix)) {
            best = line;
            bestMix = *mix;
        }
    }
    return best;
}

// The list as it stands, turned so that it begins with the first seg that
// faces `sector`: an engine takes a subsector's sector from its first seg.
SegList RotatedToSector(const Level& level, const SegList& list, std::int32_t sector) {
    std::int32_t first = 0;
    while (SectorOf(level, list[first]) != sector) ++first;
    SegList rotated(list.limits);
    rotated.Create(list.Count());
    for (std::int32_t i = 0; i < list.Count(); ++i) rotated[i] = list[(first + i) % list.Count()];
    return rotated;
}

// No seg can divide the list: it becomes one subsector, and the node taken
// for it is given back, so that the nodes after it are numbered as in a
// tree without it.
std::int32_t KeepListWhole(TreeBuild& build, const SegList& list,
                           const std::string& warning =
                               "Partition Node not Found: Nodes will be "
                               "inaccurate") {
    build.report.Warning(warning);
    build.tree.nodes.DropLast();
    return SubsectorChild(MakeSubsector(build.tree, list));
}

// Under rules without the peel lines: the line of another linedef of the
// level that parts the sectors. Failing that, the list is kept whole with
// the major sector's seg first, without its stubs of other sectors, which
// cover no area; a warning names two linedefs whose sectors stay together.
std::optional<std::int32_t> PartByLevelLine(TreeBuild& build, std::int32_t n, const SegList& list,
                                            std::int32_t majorSector, OpenNodes& open) {
    std::optional<DividingLine> line = PickLevelLine(build, list);
    if (!line && build.rules.partFacingSegsApart) line = PickOwnLineFacingAway(build, list);
    if (line) {
        SideLists sides(build.rules.treeLimits, list);
        DivideList(build, list, *line, sides);
        OpenNodeFor(build, n, *line, sides.right, sides.left, open);
        return std::nullopt;
    }
    const SegList kept = WithoutStubsOfOtherSectors(build, list, majorSector);
    if (FacesOneSector(build.level, kept)) {
        build.tree.nodes.DropLast();
        return SubsectorChild(
            MakeSubsector(build.tree, RotatedToSector(build.level, kept, majorSector)));
    }
    return KeepListWhole(build, RotatedToSector(build.level, kept, majorSector),
                         OverlapWarning(build.level, kept));
}

// No seg's own line divides the list. When its segs face several sectors,
// the line of a seg of a minor sector, moved one unit into the sector,
// parts them, whole and without cuts, and node n is opened; under rules
// without such lines, PartByLevelLine. Failing that, the list is kept whole
// with the major sector's seg first, so that most of its area is found in
// the right sector. The peel line's node is opened as a partition's is, and
// its subtrees are built in the same order.
std::optional<std::int32_t> DivideUndividable(TreeBuild& build, std::int32_t n, const SegList& list,
                                              OpenNodes& open) {
    if (FacesOneSector(build.level, list)) return KeepListWhole(build, list);
    const std::int32_t majorSector = MajorSector(build, list);
    if (!build.rules.peelUndividable) return PartByLevelLine(build, n, list, majorSector, open);
    const std::optional<DividingLine> peel = BestPeelLine(build, list, majorSector);
    if (!peel) return KeepListWhole(build, RotatedToSector(build.level, list, majorSector));
    SideLists sides(build.rules.treeLimits, list);
    SortWhole(build, list, *peel, sides.right, sides.left);
    OpenNodeFor(build, n, *peel, sides.right, sides.left, open);
    return std::nullopt;
}

// Takes a node for `list`, which needs one, and divides the list: the node
// is opened, or, when no seg can divide the list, the list becomes a
// subsector, whose child reference is returned. The node's status comes
// first, so that a build over the node limit has shown the status line of
// the node it stops at.
std::optional<std::int32_t> DivideIntoNode(TreeBuild& build, const SegList& list, OpenNodes& open) {
    const std::int32_t n = build.tree.nodes.Count();
    const int statusLength = ShowNodeStatus(build, n);
    build.tree.nodes.Append(NodeRecord{}, failure_places::kNodeMade);
    const std::int32_t p = ChoosePartition(build, list, statusLength);
    if (p == -1) return DivideUndividable(build, n, list, open);
    DividingLine line = PartitionLine(build, list[p]);
    SideLists sides(build.rules.treeLimits, list);
    DivideList(build, list, line, sides);
    // Rated by whole units, a line may leave a side empty once seg ends are
    // placed at their fixed positions: the list is rated again exactly.
    if (build.rules.exactCuts && HasEmptySide(sides)) {
        const std::int32_t q = PickPartitionExactly(build, list);
        if (q == -1) return DivideUndividable(build, n, list, open);
        line = PartitionLine(build, list[q]);
        sides = SideLists(build.rules.treeLimits, list);
        DivideList(build, list, line, sides);
    }
    if (HasEmptySide(sides)) {
        StopBuild(build.report, "Segs not split properly, Node structure will be inaccurate");
    }
    OpenNodeFor(build, n, line, sides.right, sides.left, open);
    return std::nullopt;
}

// A node whose subtrees are being built: the left one first, then the
// right one, which may meanwhile be built apart on another thread.
struct OpenNode {
    std::int32_t n = 0;
    SegList left, right;
    bool leftBuilt = false;
    std::unique_ptr<SubtreeTask> rightApart;
};

// Each node is held where it was made, since a subtree built apart refers
// to its right list; a node closed is kept for the next one opened, so
// that the stack allocates no more nodes than the tree is deep.
class OpenNodes {
  public:
    // The newest first, as the frames of a recursion unwind.
    ~OpenNodes() {
        while (!open_.empty()) Close();
    }

    bool Empty() const { return open_.empty(); }
    OpenNode& Newest() { return *open_.back(); }

    OpenNode& Open(std::int32_t n, SegList left, SegList right) {
        if (closed_.empty()) closed_.push_back(std::make_unique<OpenNode>());
        open_.push_back(std::move(closed_.back()));
        closed_.pop_back();
        OpenNode& node = *open_.back();
        node.n = n;
        node.left = std::move(left);
        node.right = std::move(right);
        node.leftBuilt = false;
        return node;
    }

    // Closes the newest node, letting go of its list and its subtree task.
    void Close() {
        OpenNode& node = *open_.back();
        node.rightApart.reset();
        node.right = SegList();
        closed_.push_back(std::move(open_.back()));
        open_.pop_back();
    }

  private:
    std::vector<std::unique_ptr<OpenNode>> open_;
    std::vector<std::unique_ptr<OpenNode>> closed_;
};

// The most room for segs a waiting right list keeps: on a one-sided chain
// every open node's list would otherwise keep room for the whole rest of
// the tree.
constexpr std::size_t kMostIdleRoom = 256;

void OpenNodeFor(TreeBuild& build, std::int32_t n, const DividingLine& line, SideList& rightSide,
                 SideList& leftSide, OpenNodes& open) {
    NodeArray& nodes = build.tree.nodes;
    nodes[n] = NodeOf(line);
    SegList left = std::move(leftSide).Finish();
    nodes[n].leftBox = BoxOf(build.tree, left);
    SegList right = std::move(rightSide).Finish();
    nodes[n].rightBox = BoxOf(build.tree, right);
    // The right list waits while the left subtree is built, which on a
    // one-sided chain is the whole rest of the tree: it gives back the room
    // it had for the segs that went left when most went there.
    if (right.elements.capacity() - right.elements.size() >= kMostIdleRoom) {
        right.elements.shrink_to_fit();
    }
    OpenNode& node = open.Open(n, std::move(left), std::move(right));
    if (SubtreeTask::Pays(build, node.left, node.right)) {
        node.rightApart = std::make_unique<SubtreeTask>(build, node.right, CreateNode);
    }
}

// The child reference of a side list: a node opened for it when it needs
// one (none returned), otherwise the subsector it becomes.
std::optional<std::int32_t> ChildOf(TreeBuild& build, const SegList& side, OpenNodes& open) {
    if (NeedsSplit(build, side)) return DivideIntoNode(build, side, open);
    return SubsectorChild(MakeSubsector(build.tree, side));
}

}  // namespace

std::int32_t CreateNode(TreeBuild& build, const SegList& list) {
    OpenNodes open;
    std::optional<std::int32_t> built = DivideIntoNode(build, list, open);
    for (;;) {
        // Nothing built yet: the newest node was just opened. Its left list
        // is divided by then, and let go.
        if (!built) {
            if (SubtreeTask::GivesUp(build)) throw SubtreeGivenUp{};
            OpenNode& node = open.Newest();
            built = ChildOf(build, node.left, open);
            node.left = SegList();
            continue;
        }
        if (open.Empty()) return *built;
        OpenNode& node = open.Newest();
        NodeRecord& record = build.tree.nodes[node.n];
        if (node.leftBuilt) {
            record.rightChild = *built;
            built = node.n;
            open.Close();
            continue;
        }
        record.leftChild = *built;
        node.leftBuilt = true;
        built = node.rightApart ? node.rightApart->Finish() : std::nullopt;
        if (node.rightApart && !built) node.rightApart->ReplayInParent();
        if (!built) built = ChildOf(build, node.right, open);
    }
}

namespace {

// The tree by `rules` alone; an array over the format's limits throws.
void BuildTreeByItsRules(const Level& level, Tree& tree, const BuildRules& rules,
                         BuildReport& report) {
    tree = TreeToBuild(level, rules);
    SegList initial(rules.treeLimits);
    MakeSegs(level, initial);
    if (initial.Count() == 0) {
        StopWithInputError(
            "no linedef has a sidedef, so the level has no wall to build nodes from");
    }
    // Started now, the workers are ready by the time the first list is
    // divided; they have ended when the tree is done, before the lumps
    // are written, so that the run's exit has none left to stop.
    WorkerTeam team(SubtreeTask::MayPay(initial) ? kThreadsThatPay : 1);
    TreeBuild build(level, tree, rules, report);
    build.team = &team;
    const std::optional<LevelLineIndex> levelLines =
        rules.peelUndividable ? std::nullopt : std::optional<LevelLineIndex>(level);
    if (levelLines) build.levelLines = &*levelLines;
    CreateNode(build, initial);
}

// Under `kAuto`: a level whose own records or uncut segs already pass DOOM
// nodes' limits is built for XNOD from the start; one whose cuts take its
// tree past them is built again for XNOD, with a line saying why.
void BuildTreeInTheFormatItNeeds(const Level& level, Tree& tree, const BuildRules& rules,
                                 BuildReport& report) {
    const BuildRules xnod = WithNodeFormat(rules, NodeFormat::kXnod);
    if (!LevelFitsDoomNodes(level) ||
        SidesOfLinedefs(level.linedefs.elements) > kMostDoomNodeRecords) {
        BuildTreeByItsRules(level, tree, xnod, report);
        return;
    }
    try {
        BuildTreeByItsRules(level, tree, rules, report);
    } catch (const FormatLimitExceeded& over) {
        report.Line(level.name + "'s tree needs more than " + std::to_string(over.over.limit) +
                    " " + over.over.noun +
                    ", the most DOOM nodes hold: it is built again for XNOD");
        BuildTreeByItsRules(level, tree, xnod, report);
    }
}

}  // namespace

Tree TreeToBuild(const Level& level, const BuildRules& rules) {
    Tree tree{level.vertexes,
              SegArray(rules.treeLimits),
              SubsectorArray(rules.treeLimits),
              NodeArray(rules.treeLimits),
              {}};
    tree.vertexes.HoldTo(rules.treeLimits);
    if (rules.exactCuts) {
        tree.fixedVertexes.reserve(tree.vertexes.elements.size());
        for (const VertexRecord& v : tree.vertexes.elements)
            tree.fixedVertexes.push_back(FixedOf(v));
    }
    return tree;
}

void BuildTree(const Level& level, Tree& tree, const BuildRules& rules, BuildReport& report) {
    WithinFormatLimits(level.name, [&] {
        if (rules.nodes == NodeFormat::kAuto) {
            BuildTreeInTheFormatItNeeds(level, tree, rules, report);
        } else {
            BuildTreeByItsRules(level, tree, rules, report);
        }
    });
}
