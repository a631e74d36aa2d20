// The sector check: the level sampled on a grid and at every thing, each
// point's sector as the game finds it through the tree compared with the
// sector the level's lines enclose it in.
#pragma once

#include <cstdint>
#include <vector>

#include "inspect/level_data.h"
#include "inspect/tree_check.h"
#include "inspect/wrong_area.h"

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
};

struct SectorCheck {
    // The sample grid: how much of the level the lines leave in doubt, and
    // the wrong area as the samples see it, a check on the exact one.
    SampleGrid grid;
    std::int64_t judgedPoints = 0;  // inside a sector the lines define
    std::int64_t sampledWrongPoints = 0;
    std::int64_t selfReferencingPoints = 0, brokenPoints = 0, onLinePoints = 0;
    // The wrong area itself, exact; its wrong area in subsectors facing more
    // than one sector, where the rest comes from segs and partition lines
    // that disagree.
    ExactAreas exact;
    // Things inside a sector, and those set apart: on a line between two
    // sectors, or where the lines leave the sector in doubt.
    std::int32_t thingsJudged = 0, thingsApart = 0;
    std::vector<WrongThing> thingsWrong;

    double WrongAreaPercent() const;
    double SampledWrongAreaPercent() const;
};

// Runs the check on a level whose own references and tree references were
// found sound.
SectorCheck CheckSectors(const InspectedLevel& level, const TreeFigures& tree, std::int32_t step);
