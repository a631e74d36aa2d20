// Korvane's own load and build of a level, its tree and its blockmap, run
// in memory under the rules a korvane run would follow: the counts held
// against the limits are the ones korvane itself makes, cuts included, and
// every stop korvane would make is met the same way, in its words.
#pragma once

#include <cstdint>
#include <string>

#include "bsp/tree_build.h"
#include "core/failure.h"
#include "core/records.h"
#include "inspect/level_data.h"

struct KorvaneBuild {
    bool loaded = false;     // the records fit the arrays and their references are sound
    bool treeBuilt = false;  // the tree, whose counts are then exact
    bool built = false;      // the tree and the blockmap: korvane writes the level
    std::int32_t segs = 0, subsectors = 0, nodes = 0, vertices = 0;
    // The array that reached its limit ("things", ..., "segs", "subsectors",
    // "nodes", "vertices", "blockmap blocks"), when one did.
    std::string fullArray;
    // Why korvane stops, as it says it without the input's name or the
    // failure's address: "Subscript out of range (SIDEDEFS: 4105 records, at
    // most 2184)", "sidedef 3 names sector 9; SECTORS holds 2", "MAP12 needs
    // 40000 sidedefs; the DOOM format holds 32767"; empty when it builds.
    std::string why;
    std::int32_t partitionWarnings = 0;  // "Partition Node not Found"
    // The word at which the blockmap's last block list begins: at most
    // 65,535, which its offset table can reach. -1 without a blockmap.
    std::int32_t lastBlockListWord = -1;
    Tree tree;  // as far as the build got
};

// An unhandled failure as korvane reports it, without its address:
// "Subscript out of range (SIDEDEFS: 4105 records, at most 2184)".
std::string FailureText(const UnhandledFailure& failure);

// Loads `level` as korvane does, into arrays held to the rules' limits, and
// builds its tree and blockmap by `rules`.
KorvaneBuild BuildWithKorvane(const InspectedLevel& level, const BuildRules& rules);

// The tree as korvane writes it into SEGS, SSECTORS and NODES, put in
// `level` in place of the one it carries, so it can be checked and drawn
// as any other; its vertices are the loaded ones and those of the cuts.
void UseKorvaneTree(const Tree& tree, InspectedLevel& level);
