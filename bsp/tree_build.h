// One tree being built: the level it is built from, the tree it is built
// into, the rules it follows and the report it gives. Every stage of the
// tree builder takes it, so nothing of one build is left for the next.
#pragma once

#include <cstdint>
#include <memory>

#include "core/build_report.h"
#include "core/records.h"

// The rules a level is built by: the classic ones, or the extended ones
// (`--extended`), which hold a level to the DOOM format's own limits and
// cut every seg a partition line crosses. Each build is handed its rules,
// so that each level of a run can have its own.
struct BuildRules {
    // How many records each array may hold (core/records.h). Under the
    // format's limits a level may also have no things, and the blockmap's
    // grid any number of blocks.
    ArrayLimits limits = ArrayLimits::kClassic;
    // A crossing within this many units, on both axes, of an endpoint of
    // the partition or of the seg is no cut: the seg is kept whole.
    std::int32_t nearEndpoint = 7;
    // Instead of the test above, only a crossing that rounds onto an end of
    // the seg itself is no cut: every other crossing seg is cut.
    bool cutEveryCrossing = false;
    // A seg whose ends lie on opposite sides of a dividing line but which
    // is not cut goes whole to the side of its end farther from the line,
    // not to the side of its start.
    bool uncutToFartherEnd = false;
};

inline constexpr BuildRules kClassicRules{};
inline constexpr BuildRules kExtendedRules{ArrayLimits::kFormat, kClassicRules.nearEndpoint, true,
                                           true};

// The coordinates the partition rating gathers for a list
// (bsp/partition.cpp); their storage is reused from one list to the next.
struct ListGeometry;
struct ListGeometryDeleter {
    void operator()(ListGeometry* geometry) const;
};

// What a subtree built apart shows (bsp/deferred_status.h).
class DeferredReport;

// The threads that work beside the build's own (core/worker_pool.h).
class WorkerTeam;

struct TreeBuild {
    const Level& level;
    Tree& tree;
    const BuildRules& rules;
    BuildReport& report;
    std::unique_ptr<ListGeometry, ListGeometryDeleter> ratingGeometry;
    // The build's team, which subtrees built apart share; none: the build
    // runs on its own thread alone.
    WorkerTeam* team = nullptr;
    // Set, to `report` itself, while a subtree is built apart: its node
    // status lines wait there for the numbers the nodes will have.
    DeferredReport* deferred = nullptr;
    // Cleared once a subtree built apart met a failure, a stop or the
    // limits: the rest of this build is made on its own thread, since the
    // run is about to stop, or to meet the limits, and a subtree offered
    // now would meet them too and be built twice, again and again below.
    bool buildsApart = true;

    TreeBuild(const Level& built, Tree& into, const BuildRules& followed, BuildReport& told)
        : level(built), tree(into), rules(followed), report(told) {}
};
