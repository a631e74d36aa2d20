// One tree being built: the level it is built from, the tree it is built
// into, the rules it follows and the report it gives. Every stage of the
// tree builder takes it, so nothing of one build is left for the next.
#pragma once

#include <cstdint>
#include <memory>

#include "core/build_report.h"
#include "core/records.h"

// The rules a tree is built by. The classic rules are the only ones so far;
// each build is handed its rules, so that another set can be chosen for a
// build without touching the others.
struct BuildRules {
    // A crossing within this many units, on both axes, of an endpoint of
    // the partition or of the seg is no cut: the seg is kept whole.
    std::int32_t nearEndpoint = 7;
};

inline constexpr BuildRules kClassicRules{};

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

    TreeBuild(const Level& built, Tree& into, const BuildRules& followed, BuildReport& told)
        : level(built), tree(into), rules(followed), report(told) {}
};
