// The division of a seg list into nodes and subsectors.
#pragma once

#include <cstdint>

#include "bsp/tree_build.h"
#include "core/records.h"

// Builds the subtree of `list` (at least one seg, no spare element) into
// the build's tree and returns its child reference: the index of the node
// made for it, or, when no seg of the list can divide it, the subsector
// the whole list becomes. The left subtree is always built before the
// right one. The depth of the tree costs no stack: it is built on a stack
// of its own.
std::int32_t CreateNode(TreeBuild& build, const SegList& list);

// The tree `rules` build from `level` before anything is built: the level's
// vertices, and their fixed-point positions where the rules cut exactly.
Tree TreeToBuild(const Level& level, const BuildRules& rules);

// Builds the tree of `level` by `rules` into `tree`, whatever `tree` held
// before: its vertices are the level's and those the cuts add, then its
// segs, subsectors and nodes. Status, warnings and stops go to `report`.
// A level with no wall to build from is an error stop. Should the build
// fail, `tree` holds what was built so far. A level long enough starts a
// team of workers for the build; they have ended when it returns.
void BuildTree(const Level& level, Tree& tree, const BuildRules& rules, BuildReport& report);
