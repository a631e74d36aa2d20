// A level's record counts against the array limits that korvane builds
// within. The limits come from korvane's own record arrays, so the two
// programs agree on them by construction.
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

// The records korvane loads, against its limits, in the order it loads
// them; true when all of them fit, so that the node build can run.
std::vector<LimitFigure> MeasureLoadedLimits(const InspectedLevel& level);
bool AllFit(const std::vector<LimitFigure>& figures);

// The figures of the node build and the blockmap added to `figures`: from
// korvane's build when there was one (`build` not null), otherwise the
// segs the linedefs' sides make before any cut, a lower bound.
void AddBuildLimits(const InspectedLevel& level, const KorvaneBuild* build,
                    std::vector<LimitFigure>& figures);

bool IsOver(const LimitFigure& figure);

// The first figure over its limit, or nullptr when korvane can build the
// level as far as its counts tell.
const LimitFigure* FirstOverLimit(const std::vector<LimitFigure>& figures);

// Korvane reads a directory of at most this many entries.
std::int32_t DirectoryLimit();
