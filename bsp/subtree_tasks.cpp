#include "bsp/subtree_tasks.h"

#include "bsp/partition.h"
#include "bsp/subsector.h"
#include "core/test_seams.h"

namespace {

// Below this many segs on either side of a node its subtrees are built one
// after the other: the smaller one would not pay for handing the other to a
// worker and appending it (HACKING.md, "Thread rules").
constexpr std::int32_t kBuildApartFrom = 128;
// The workers are started for levels of this many segs or more. Levels of
// 1,100 to 1,200 segs were built no faster on three threads than on one,
// for a quarter more processor time; from 1,500 segs on, a tenth faster.
constexpr std::int32_t kThreadsFrom = 1400;
// A subtree built apart within another one built apart offers none of its
// own. Each holds a copy of the vertices, and a level whose tree runs deep
// on one side nested them as deep as it runs: a fuzzed level that met the
// vertex limit held 16 at once, 8 MB more than one thread's peak, while on
// freedoom2's levels no subtree apart was ever offered from deeper.
constexpr int kMostNested = 2;

// How many builds the build is nested in: 0 for the tree's own.
int NestingOf(const TreeBuild& build) {
    int nesting = 0;
    for (const TreeBuild* above = build.offeredBy; above != nullptr; above = above->offeredBy)
        ++nesting;
    return nesting;
}

std::int32_t BuildApartFrom() {
    return Seams().buildApartFrom != 0 ? Seams().buildApartFrom : kBuildApartFrom;
}

std::int32_t ThreadsFrom() {
    return Seams().buildApartFrom != 0 ? 2 * Seams().buildApartFrom : kThreadsFrom;
}

}  // namespace

std::int32_t ChoosePartition(TreeBuild& build, const SegList& list, int statusLength) {
    std::int32_t p = 0;
    if (build.nextReplayed < build.replayed.size()) {
        p = build.replayed[build.nextReplayed++];
        TurnSpinnerAsRated(build, list, statusLength);
    } else {
        p = PickPartition(build, list, statusLength);
    }
    if (build.deferred != nullptr) build.choices.push_back(p);
    return p;
}

bool SubtreeTask::MayPay(const SegList& initial) { return initial.Count() >= ThreadsFrom(); }

bool SubtreeTask::Pays(const TreeBuild& build, const SegList& left, const SegList& right) {
    if (build.team == nullptr || !build.team->AnyIdle()) return false;
    const std::int32_t apartFrom = BuildApartFrom();
    return left.Count() >= apartFrom && right.Count() >= apartFrom &&
           !build.team->SideJobsAbandoned() && NestingOf(build) < kMostNested &&
           NeedsSplit(build, right);
}

namespace {

// What one thread would have made by this point of `build` at least: its
// own records, and those the builds above it have made since they offered
// the subtree below them, all of which come first in one thread's order.
std::array<std::int64_t, 4> MadeByOneThread(const TreeBuild& build) {
    const Tree& tree = build.tree;
    std::array<std::int64_t, 4> made{tree.vertexes.Count() - build.sharedVertices,
                                     tree.segs.Count(), tree.subsectors.Count(),
                                     tree.nodes.Count()};
    for (const TreeBuild* above = build.offeredBy; above != nullptr; above = above->offeredBy) {
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] += above->published[i].load(std::memory_order_relaxed);
        made[0] -= above->sharedVertices;
    }
    return made;
}

bool PassesALimit(const TreeBuild& build) {
    const Tree& tree = build.tree;
    const std::array<std::int64_t, 4> made = MadeByOneThread(build);
    return made[0] > tree.vertexes.limit || made[1] > tree.segs.Limit() ||
           made[2] > tree.subsectors.Limit() || made[3] > tree.nodes.Limit();
}

}  // namespace

bool SubtreeTask::GivesUp(TreeBuild& build) {
    if (build.team == nullptr || build.team->Count() == 1) return false;
    const Tree& tree = build.tree;
    const std::int32_t counts[] = {tree.vertexes.Count(), tree.segs.Count(),
                                   tree.subsectors.Count(), tree.nodes.Count()};
    for (std::size_t i = 0; i < build.published.size(); ++i)
        build.published[i].store(counts[i], std::memory_order_relaxed);
    if (build.deferred == nullptr) return false;
    if (!build.team->SideJobsAbandoned() && PassesALimit(build)) build.team->AbandonSideJobs();
    if (!build.team->SideJobsAbandoned()) return false;
    // The choices still to be replayed are the next ones this build would
    // have made: its parent replays them after its own.
    build.choices.insert(build.choices.end(),
                         build.replayed.begin() + static_cast<std::ptrdiff_t>(build.nextReplayed),
                         build.replayed.end());
    return true;
}

SubtreeTask::SubtreeTask(TreeBuild& parent, const SegList& list, SubtreeBuilder buildSubtree)
    : parent_(parent),
      list_(list),
      sharedVertices_(parent.tree.vertexes.Count()),
      tree_{parent.tree.vertexes, SegArray(parent.rules.treeLimits),
            SubsectorArray(parent.rules.treeLimits), NodeArray(parent.rules.treeLimits),
            parent.tree.fixedVertexes},
      report_(parent.report.ShowsStatus()),
      build_(parent.level, tree_, parent.rules, report_) {
    build_.deferred = &report_;
    build_.team = parent.team;
    build_.levelLines = parent.levelLines;
    build_.offeredBy = &parent;
    build_.sharedVertices = sharedVertices_;
    job_.emplace(*parent.team, [this, buildSubtree] { root_ = buildSubtree(build_, list_); });
}

std::optional<std::int32_t> SubtreeTask::Finish() {
    bool builtApart = false;
    bool failed = false;
    // The parent's rating scratch, as long as its longest list, would be
    // held idle while it waits, by every build waiting in a nest of
    // subtrees built apart.
    parent_.ratingGeometry.reset();
    try {
        builtApart = job_->Finish();
    } catch (...) {
        failed = true;
    }
    const bool joins = builtApart && FitsParent();
    // A failure, a stop or a limit met apart is met by the whole tree:
    // whatever else is built apart is built again in place.
    if (failed || (builtApart && !joins)) parent_.team->AbandonSideJobs();
    if (!joins) return std::nullopt;
    report_.ShowIn(parent_, parent_.tree.nodes.Count());
    if (parent_.deferred != nullptr) {
        parent_.choices.insert(parent_.choices.end(), build_.choices.begin(), build_.choices.end());
    }
    return AppendToParent();
}

void SubtreeTask::ReplayInParent() {
    parent_.replayed = std::move(build_.choices);
    parent_.nextReplayed = 0;
}

// Whether one thread would have built the subtree without meeting a
// limit: the parent's records and the subtree's together within every
// array's. A list no seg divides takes a node and gives it back, so one
// node more than the subtree holds must fit too.
bool SubtreeTask::FitsParent() const {
    const Tree& parent = parent_.tree;
    const std::int32_t addedVertices = tree_.vertexes.Count() - sharedVertices_;
    return parent.vertexes.Count() + addedVertices <= parent.vertexes.limit &&
           parent.segs.Count() + tree_.segs.Count() <= parent.segs.Limit() &&
           parent.subsectors.Count() + tree_.subsectors.Count() <= parent.subsectors.Limit() &&
           parent.nodes.Count() + tree_.nodes.Count() + 1 <= parent.nodes.Limit();
}

std::int32_t SubtreeTask::AppendToParent() {
    Tree& parent = parent_.tree;
    const std::int32_t vertexShift = parent.vertexes.Count() - sharedVertices_;
    const std::int32_t firstSeg = parent.segs.Count();
    const std::int32_t firstSubsector = parent.subsectors.Count();
    const std::int32_t firstNode = parent.nodes.Count();
    const auto vertex = [&](std::int32_t index) {
        return index < sharedVertices_ ? index : index + vertexShift;
    };
    const auto child = [&](std::int32_t reference) {
        if (!IsSubsectorChild(reference)) return reference + firstNode;
        return SubsectorChild(SubsectorOfChild(reference) + firstSubsector);
    };
    for (std::int32_t i = sharedVertices_; i < tree_.vertexes.Count(); ++i) {
        parent.vertexes.Grow();
        parent.vertexes[parent.vertexes.Count() - 1] = tree_.vertexes[i];
    }
    if (!tree_.fixedVertexes.empty()) {
        parent.fixedVertexes.insert(
            parent.fixedVertexes.end(),
            tree_.fixedVertexes.begin() + static_cast<std::ptrdiff_t>(sharedVertices_),
            tree_.fixedVertexes.end());
    }
    for (std::int32_t i = 0; i < tree_.segs.Count(); ++i) {
        SegRecord seg = tree_.segs[i];
        seg.startVertex = vertex(seg.startVertex);
        seg.endVertex = vertex(seg.endVertex);
        parent.segs.Append(seg);
    }
    for (std::int32_t i = 0; i < tree_.subsectors.Count(); ++i) {
        SubsectorRecord subsector = tree_.subsectors[i];
        subsector.firstSeg += firstSeg;
        parent.subsectors.Append(subsector);
    }
    for (std::int32_t i = 0; i < tree_.nodes.Count(); ++i) {
        NodeRecord node = tree_.nodes[i];
        node.rightChild = child(node.rightChild);
        node.leftChild = child(node.leftChild);
        parent.nodes.Append(node);
    }
    return child(root_);
}
