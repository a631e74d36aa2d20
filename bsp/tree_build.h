// One tree being built: the level it is built from, the tree it is built
// into, the rules it follows (core/build_rules.h) and the report it gives.
// Every stage of the tree builder takes it, so nothing of one build is left
// for the next.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/build_report.h"
#include "core/build_rules.h"
#include "core/records.h"

// The coordinates the partition rating gathers for a list
// (bsp/list_geometry.h); their storage is reused from one list to the next.
struct ListGeometry;
struct ListGeometryDeleter {
    void operator()(ListGeometry* geometry) const;
};

// What a subtree built apart shows (bsp/deferred_status.h).
class DeferredReport;
class LevelLineIndex;

// The threads that work beside the build's own (core/worker_pool.h).
class WorkerTeam;

struct TreeBuild {
    const Level& level;
    Tree& tree;
    const BuildRules& rules;
    BuildReport& report;
    std::unique_ptr<ListGeometry, ListGeometryDeleter> ratingGeometry;
    // The level's linedefs by place, for the lists no line of their own
    // divides; none: every linedef is looked at.
    const LevelLineIndex* levelLines = nullptr;
    // The build's team, which subtrees built apart share; none: the build
    // runs on its own thread alone.
    WorkerTeam* team = nullptr;
    // Set, to `report` itself, while a subtree is built apart: its node
    // status lines wait there for the numbers the nodes will have.
    DeferredReport* deferred = nullptr;
    // The partition choices of a build apart, one for each list rated, in
    // order, kept for its parent should it build the subtree again.
    std::vector<std::int32_t> choices;
    // The choices of a subtree built apart that is built again in place:
    // the next lists rated are the same, and their choices are taken from
    // here, from `nextReplayed` on, instead of rated again.
    std::vector<std::int32_t> replayed;
    std::size_t nextReplayed = 0;
    // The tree's vertices, segs, subsectors and nodes, as the build's
    // thread last published them for the builds apart below it to read.
    std::array<std::atomic<std::int32_t>, 4> published{};
    // For a build apart: the build that offered it, and the vertices that
    // build's tree had then, which this tree shares.
    const TreeBuild* offeredBy = nullptr;
    std::int32_t sharedVertices = 0;

    TreeBuild(const Level& built, Tree& into, const BuildRules& followed, BuildReport& told)
        : level(built), tree(into), rules(followed), report(told) {}
};
