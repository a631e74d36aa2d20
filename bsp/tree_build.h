// One tree being built: the level it is built from, the tree it is built
// into, the rules it follows (core/build_rules.h) and the report it gives.
// Every stage of the tree builder takes it, so nothing of one build is left
// for the next.
#pragma once

#include <cstdint>
#include <memory>

#include "core/build_report.h"
#include "core/build_rules.h"
#include "core/records.h"

// The coordinates the partition rating gathers for a list
// (bsp/partition.cpp); their storage is reused from one list to the next.
struct ListGeometry;
struct ListGeometryDeleter {
    void operator()(ListGeometry* geometry) const;
};

// What a subtree built apart shows (bsp/subtree_tasks.h).
class DeferredReport;

struct TreeBuild {
    const Level& level;
    Tree& tree;
    const BuildRules& rules;
    BuildReport& report;
    std::unique_ptr<ListGeometry, ListGeometryDeleter> ratingGeometry;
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
