// Everything the inspector finds out about one level, and whether any of
// it is a problem.
#pragma once

#include <string>
#include <vector>

#include "inspect/level_data.h"
#include "inspect/limits.h"
#include "inspect/sector_check.h"
#include "inspect/tree_check.h"

struct LevelInspection {
    std::string name;
    LevelFormat format = LevelFormat::kDoom;
    std::string missingLump;
    std::vector<LimitFigure> limits;
    bool korvaneRan = false;  // korvane's node build was run on the level
    KorvaneBuild korvane;
    std::string levelFault;  // a broken reference among the level's records
    bool hasTree = false;
    std::string treeFormat;  // "" for the classic records, else "XNOD" or "ZNOD"
    std::string unreadTree;  // a tree in a format the inspector does not read
    std::string treeFault;   // a broken reference in the tree
    TreeFigures tree;
    bool sectorsChecked = false;
    SectorCheck sectors;

    // Wrong area above this percentage of the level's is a problem.
    double maxWrongAreaPercent = 0.0;

    bool Skipped() const { return format != LevelFormat::kDoom; }
    // What harms play or stops korvane, one short phrase each: a level
    // over a limit, a tree the game would crash on, things in a wrong
    // sector, subsectors facing two sectors, zero-length partitions, and
    // wrong area above the limit. Empty when the level is sound.
    std::vector<std::string> Problems() const;
    bool HasProblem() const { return !Problems().empty(); }
    // Korvane builds the level: it fits every limit and the build ends.
    bool KorvaneCanBuild() const;
};

inline constexpr std::int32_t kDefaultStep = 8;
// Trees from sound builders leave well under this much wrong, slivers
// along partition lines that the game rounds; a tree over it shows floors
// in the wrong place somewhere a player can see.
inline constexpr double kDefaultMaxWrongAreaPercent = 0.05;

// `level` decoded from its entry; kept so the picture can draw it.
LevelInspection InspectLevel(const InspectedLevel& level, std::int32_t step,
                             double maxWrongAreaPercent = kDefaultMaxWrongAreaPercent);

// The inspection of a level that is not in DOOM format: named only.
LevelInspection SkippedLevel(const LevelEntry& entry);
