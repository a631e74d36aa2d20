// A level's record counts against the limits of the arrays that korvane
// builds within, under the classic rules or the extended ones. The limits
// come from korvane's own record arrays, so the two programs agree on them
// by construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/korvane_build.h"
#include "inspect/level_data.h"

struct LimitFigure {
    std::string name;
    std::int32_t count;
    std::int32_t limit;  // the largest count korvane accepts
    std::string bound;   // empty for an exact count; "before cuts" or "at least"
};

// The records korvane loads, against its arrays' limits under `rules`, in
// the order it loads them.
std::vector<LimitFigure> MeasureLoadedLimits(const InspectedLevel& level, const BuildRules& rules);

// The figures of the node build and the blockmap added to `figures`: from
// korvane's build when it loaded the level, otherwise the segs the
// linedefs' sides make before any cut, a lower bound. Where `rules` hold
// the blockmap's grid to a number of blocks, it counts its blocks;
// otherwise the blockmap counts the farthest word a block list begins at,
// when it was built.
void AddBuildLimits(const InspectedLevel& level, const KorvaneBuild& build, const BuildRules& rules,
                    std::vector<LimitFigure>& figures);

bool IsOver(const LimitFigure& figure);

// The first figure over its limit, or nullptr when korvane can build the
// level as far as its counts tell.
const LimitFigure* FirstOverLimit(const std::vector<LimitFigure>& figures);

// Korvane reads a directory of at most this many entries.
std::int32_t DirectoryLimit();
