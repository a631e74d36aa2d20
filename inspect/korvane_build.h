// Korvane's own load and build of a level, its tree and its blockmap, run
// in memory under the rules a korvane run would follow: the level is loaded
// by korvane's loader from the inspected file's bytes, so the counts held
// against the limits are the ones korvane itself makes, cuts included, and
// every stop korvane would make is met the same way, in its words.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/build_rules.h"
#include "core/failure.h"
#include "core/records.h"
#include "wad_input/level_loader.h"
#include "wad_input/wad_directory.h"

struct KorvaneBuild {
    bool loaded = false;     // the records fit the arrays and their references are sound
    bool treeBuilt = false;  // the tree, whose counts are then exact
    bool built = false;      // the tree and the blockmap: korvane writes the level
    std::int32_t segs = 0, subsectors = 0, nodes = 0, vertices = 0;
    // The array that reached its limit ("things", ..., "segs", "subsectors",
    // "nodes", "vertices", "blockmap blocks"), as the failure names it, when
    // one did.
    std::string fullArray;
    // Why korvane stops, as it says it without the input's name or the
    // failure's address: "Subscript out of range (SIDEDEFS: 4105 records, at
    // most 2184)", "sidedef 3 names sector 9; SECTORS holds 2", "MAP12 needs
    // 40000 sidedefs; the DOOM format holds 32767"; empty when it builds.
    std::string why;
    std::int32_t partitionWarnings = 0;  // "Partition Node not Found"
    // The farthest word at which a block list of the blockmap begins, which
    // its offset table must reach. -1 without a blockmap.
    std::int32_t lastBlockListWord = -1;
    // Its lists run past the last word the tree's format lets them begin
    // at, and the lump is left empty for the engine to build.
    bool blockmapLeftEmpty = false;
    // The rules the built tree settles (RulesForTree): its node format and
    // the blockmap's reach; none before the tree is built.
    std::optional<BuildRules> treeRules;
    Tree tree;  // as far as the build got
};

// An unhandled failure as korvane reports it, without its address:
// "Subscript out of range (SIDEDEFS: 4105 records, at most 2184)".
std::string FailureText(const UnhandledFailure& failure);

// Loads the level at `place` among `directory` of `wad` with korvane's
// loader, and builds its tree and blockmap, by `rules`.
KorvaneBuild BuildWithKorvane(const WadReader& wad, std::span<const DirEntry> directory,
                              const LevelPlace& place, const BuildRules& rules);
