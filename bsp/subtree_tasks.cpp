#include "bsp/subtree_tasks.h"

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

std::int32_t BuildApartFrom() {
    return Seams().buildApartFrom != 0 ? Seams().buildApartFrom : kBuildApartFrom;
}

std::int32_t ThreadsFrom() {
    return Seams().buildApartFrom != 0 ? 2 * Seams().buildApartFrom : kThreadsFrom;
}

}  // namespace

bool SubtreeTask::MayPay(const SegList& initial) { return initial.Count() >= ThreadsFrom(); }

bool SubtreeTask::Pays(const TreeBuild& build, const SegList& left, const SegList& right) {
    const std::int32_t apartFrom = BuildApartFrom();
    return build.buildsApart && build.team != nullptr && left.Count() >= apartFrom &&
           right.Count() >= apartFrom && build.team->AnyIdle() && NeedsSplit(build.level, right);
}

SubtreeTask::SubtreeTask(TreeBuild& parent, const SegList& list, SubtreeBuilder buildSubtree)
    : parent_(parent),
      list_(list),
      sharedVertices_(parent.tree.vertexes.Count()),
      tree_{parent.tree.vertexes, SegArray(parent.rules.limits),
            SubsectorArray(parent.rules.limits), NodeArray(parent.rules.limits)},
      report_(parent.report.ShowsStatus()),
      build_(parent.level, tree_, parent.rules, report_) {
    build_.deferred = &report_;
    build_.team = parent.team;
    job_.emplace(*parent.team, [this, buildSubtree] { root_ = buildSubtree(build_, list_); });
}

std::optional<std::int16_t> SubtreeTask::Finish() {
    bool builtApart = false;
    bool failed = false;
    try {
        builtApart = job_->Finish();
    } catch (...) {
        failed = true;
    }
    const bool joins = builtApart && FitsParent();
    if (failed || (builtApart && !joins)) parent_.buildsApart = false;
    if (!joins) return std::nullopt;
    report_.ShowIn(parent_, parent_.tree.nodes.Count());
    return AppendToParent();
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

std::int16_t SubtreeTask::AppendToParent() {
    Tree& parent = parent_.tree;
    const std::int32_t vertexShift = parent.vertexes.Count() - sharedVertices_;
    const std::int32_t firstSeg = parent.segs.Count();
    const std::int32_t firstSubsector = parent.subsectors.Count();
    const std::int32_t firstNode = parent.nodes.Count();
    using VertexIndex = decltype(SegRecord::startVertex);
    const auto vertex = [&](VertexIndex index) {
        return index < sharedVertices_ ? index : static_cast<VertexIndex>(index + vertexShift);
    };
    const auto child = [&](std::int16_t reference) {
        if ((static_cast<std::uint16_t>(reference) & kSubsectorBit) == 0) {
            return static_cast<std::int16_t>(reference + firstNode);
        }
        return SubsectorChild((reference & 0x7FFF) + firstSubsector);
    };
    for (std::int32_t i = sharedVertices_; i < tree_.vertexes.Count(); ++i) {
        parent.vertexes.Grow();
        parent.vertexes[parent.vertexes.Count() - 1] = tree_.vertexes[i];
    }
    for (std::int32_t i = 0; i < tree_.segs.Count(); ++i) {
        SegRecord seg = tree_.segs[i];
        seg.startVertex = vertex(seg.startVertex);
        seg.endVertex = vertex(seg.endVertex);
        parent.segs.Append(seg);
    }
    for (std::int32_t i = 0; i < tree_.subsectors.Count(); ++i) {
        SubsectorRecord subsector = tree_.subsectors[i];
        subsector.firstSeg =
            static_cast<decltype(subsector.firstSeg)>(subsector.firstSeg + firstSeg);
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
