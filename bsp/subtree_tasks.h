// The right subtree of a node built on another thread while this one builds
// the left, to the same tree, console output and failures as one thread
// builds. HACKING.md, "Thread rules", has the whole of it.
#pragma once

#include <cstdint>
#include <optional>

#include "bsp/deferred_status.h"
#include "bsp/tree_build.h"
#include "core/records.h"
#include "core/worker_pool.h"

// Builds the subtree of a list that needs a node into the build's tree and
// returns its child reference (bsp/node_builder.h).
using SubtreeBuilder = std::int32_t (*)(TreeBuild& build, const SegList& list);

// The partition PickPartition chooses for `list`, one of `build`'s; taken
// from the choices of a subtree built apart while the build replays them,
// and kept when the build is itself apart.
std::int32_t ChoosePartition(TreeBuild& build, const SegList& list, int statusLength);

// How a subtree built apart leaves when it gives up.
struct SubtreeGivenUp {};

// The subtree of a side list, offered to the team's free workers as soon as
// the list is known, and built apart by `buildSubtree` into a tree of its
// own: its nodes, subsectors and segs numbered from 0, the vertices it adds
// numbered after those its parent had. Finish appends it to the parent's
// tree in the order one thread makes it, renumbering as it goes.
class SubtreeTask {
  public:
    // Whether a level whose first list is `initial` is long enough for the
    // workers to pay for themselves.
    static bool MayPay(const SegList& initial);

    // Whether building the subtree of `right` apart, while the one of `left`
    // is built here, may pay: both are long, and a worker waits for work.
    static bool Pays(const TreeBuild& build, const SegList& left, const SegList& right);

    // `list` needs a node, and lives as long as the task; `parent` has a
    // team.
    SubtreeTask(TreeBuild& parent, const SegList& list, SubtreeBuilder buildSubtree);

    // The child reference of the subtree in the parent's tree, once all
    // the parent builds before it has been built: the subtree appended,
    // with what it showed. None when no worker had begun it, when it met a
    // failure or a stop, or when the parent's tree has no room for it: the
    // parent builds it in place then, as one thread would build it, so
    // that the same failure is met at the same place.
    std::optional<std::int32_t> Finish();

    // Once Finish has returned none: the parent, building the subtree in
    // place, takes the partitions chosen apart for the lists it rates
    // first, which are the same ones, since the subtree is built the same
    // way up to where it stopped apart.
    void ReplayInParent();

    // Publishes what `build` has made so far to the builds apart below it,
    // and tells whether `build`, if it is apart, is to give up: its team's
    // side jobs are abandoned, or one thread would have passed a limit
    // before this point, counting what the builds above it have made
    // meanwhile (then the side jobs are abandoned). It then leaves by
    // SubtreeGivenUp, and its parent builds it in place.
    static bool GivesUp(TreeBuild& build);

  private:
    bool FitsParent() const;
    std::int32_t AppendToParent();

    TreeBuild& parent_;
    const SegList& list_;
    std::int32_t sharedVertices_;
    Tree tree_;
    DeferredReport report_;
    TreeBuild build_;
    std::int32_t root_ = 0;
    // Offered once all it uses is ready; last, so that a worker that runs
    // it is waited for before any of that goes.
    std::optional<SideJob> job_;
};
