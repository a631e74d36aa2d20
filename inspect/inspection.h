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

    bool Skipped() const { return format != LevelFormat::kDoom; }
    // Over a limit, or a tree the game would show wrongly or crash on.
    bool HasProblem() const;
    // Korvane builds the level: it fits every limit and the build ends.
    bool KorvaneCanBuild() const;
};

inline constexpr std::int32_t kDefaultStep = 8;

// `level` decoded from its entry; kept so the picture can draw it.
LevelInspection InspectLevel(const InspectedLevel& level, std::int32_t step);

// The inspection of a level that is not in DOOM format: named only.
LevelInspection SkippedLevel(const LevelEntry& entry);
