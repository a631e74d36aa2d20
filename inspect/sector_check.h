// The sector check: the level sampled on a grid and at every thing, each
// point's sector as the game finds it through the tree compared with the
// sector the level's lines enclose it in.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/level_data.h"
#include "inspect/tree_check.h"

struct WrongRegion {
    std::int32_t minX, minY, maxX, maxY;  // map units
    std::int64_t area;                    // square map units
    std::int32_t treeSector, lineSector;  // at its first point
};

struct WrongThing {
    std::int32_t index;
    std::int16_t type, x, y;
    std::int32_t treeSector, lineSector;
    std::int16_t treeFloor, lineFloor;
};

// The grid: cell (i, j) has its sample point at originX + step * i + step / 2
// plus a quarter unit, and likewise in y; each cell stands for step² of area.
struct SampleGrid {
    std::int32_t originX = 0, originY = 0, step = 8, columns = 0, rows = 0;
    // Per cell: its Enclosure, or kWrongCell for a judged point in the wrong sector.
    std::vector<std::uint8_t> cells;
};

inline constexpr std::uint8_t kWrongCell = 0xFF;

struct SectorCheck {
    SampleGrid grid;
    std::int64_t judgedPoints = 0;  // inside a sector the lines define
    std::int64_t wrongPoints = 0;
    // Wrong points in subsectors facing more than one sector: the rest come
    // from segs and partition lines that disagree.
    std::int64_t wrongPointsInTwoSectorSubsectors = 0;
    std::int64_t selfReferencingPoints = 0, brokenPoints = 0, onLinePoints = 0;
    std::vector<WrongRegion> regions;  // largest first
    std::vector<WrongThing> thingsWrong;
    // Things inside a sector, and those set apart: on a line between two
    // sectors, or where the lines leave the sector in doubt.
    std::int32_t thingsJudged = 0, thingsApart = 0;

    double WrongAreaPercent() const;
    std::int64_t WrongArea() const;
};

// Runs the check on a level whose own references and tree references were
// found sound.
SectorCheck CheckSectors(const InspectedLevel& level, const TreeFigures& tree, std::int32_t step);
