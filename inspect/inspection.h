// Everything the inspector finds out about one level, and whether any of
// it is a problem.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inspect/level_data.h"
#include "inspect/limits.h"
#include "inspect/sector_check.h"
#include "inspect/tree_check.h"

// Whether korvane builds a level, and if not, why, in its own words or as
// the file's directory decides.
struct BuildVerdict {
    bool builds = false;
    std::string why;  // empty when it builds
};

// What the inspection is held to besides its figures.
struct InspectRules {
    // The limits, the build checked where the level carries no tree, and
    // the problem of a level korvane cannot build follow the extended rules
    // (`korvane --extended`) instead of the classic ones.
    bool extended = false;
    // Why a plain korvane run of the file does not take this level (it is
    // not the first MAPxx level before TEXTURE1); empty when it does, as for
    // a level alone in its file.
    std::string classicRunSkips;
    // Where the plain run finds the level it takes, when that is this one;
    // otherwise the level is loaded as one alone in its file.
    std::optional<LevelPlace> classicPlace;
};

struct LevelInspection {
    std::string name;
    LevelFormat format = LevelFormat::kDoom;
    std::string missingLump;
    bool extendedRules = false;
    BuildRules rules;                 // the rules followed
    std::vector<LimitFigure> limits;  // under the rules followed
    KorvaneBuild korvane;             // the build under the rules followed, without its tree
    BuildVerdict classic, extended;
    // The level with the tree korvane builds under the rules followed in
    // place of none: what the checks and the picture use.
    std::optional<InspectedLevel> withKorvaneTree;
    bool checksKorvaneTree = false;  // the tree checked is korvane's
    std::string levelFault;          // a broken reference among the level's records
    bool hasTree = false;
    std::string treeFormat;      // "" for the classic records, else "XNOD" or "ZNOD"
    std::string unreadTree;      // a tree in a format the inspector does not read
    std::string treeFault;       // a broken reference in the tree
    bool emptyBlockmap = false;  // the level's tree comes with an empty BLOCKMAP
    TreeFigures tree;
    bool sectorsChecked = false;
    SectorCheck sectors;

    // Wrong area above this percentage of the level's is a problem.
    double maxWrongAreaPercent = 0.0;

    bool Skipped() const { return format != LevelFormat::kDoom; }
    // What harms play or stops korvane, one short phrase each: a level
    // over a limit, a tree the game would crash on, things in a wrong
    // sector, subsectors facing two sectors, zero-length partitions, and
    // wrong area above the limit; under the extended rules non-convex
    // subsectors too, which the classic rules make; a blockmap left for
    // the engine to build, by the level or by korvane. Empty when the level
    // is sound.
    std::vector<std::string> Problems() const;
    bool HasProblem() const { return !Problems().empty(); }
    // Korvane builds the level under the rules followed, wherever it stands
    // in its file: it fits every limit and the build ends.
    bool KorvaneBuilds() const { return korvane.built; }
};

inline constexpr std::int32_t kDefaultStep = 8;
// Trees from sound builders leave well under this much wrong, slivers
// along partition lines that the game rounds; a tree over it shows floors
// in the wrong place somewhere a player can see.
inline constexpr double kDefaultMaxWrongAreaPercent = 0.05;

// `level` decoded from its entry; kept so the picture can draw it.
LevelInspection InspectLevel(const InspectedLevel& level, std::int32_t step,
                             double maxWrongAreaPercent = kDefaultMaxWrongAreaPercent,
                             const InspectRules& rules = {});

// The inspection of a level that is not in DOOM format: named only.
LevelInspection SkippedLevel(const LevelEntries& entry);
