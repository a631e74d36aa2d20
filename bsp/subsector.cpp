#include "bsp/subsector.h"

#include <cmath>
#include <cstdint>

#include "bsp/seg_splitting.h"
#include "core/failure_places.h"

namespace {

// True when some seg k that starts where seg j ends turns more than 180
// degrees from it. Segs are linked by vertex index, not by coordinates.
// The angles are taken only for linked segs, a few in each list, rather
// than for every seg first: that took a list of them, an allocation for
// every list the tree tests.
bool HasConcaveTurn(const SegList& list) {
    const std::int32_t count = list.Count();
    for (std::int32_t j = 0; j < count; ++j) {
        const std::int32_t end = list[j].endVertex;
        for (std::int32_t k = 0; k < count; ++k) {
            if (list[k].startVertex != end) continue;
            const std::int32_t aj = WholeDegrees(list[j].angle);
            const std::int32_t ak = WholeDegrees(list[k].angle);
            const std::int32_t turn = aj - ak + (ak > aj ? 360 : 0);
            if (turn > 180) return true;
        }
    }
    return false;
}

// How far `point` lies behind `line`, the line of a seg's linedef run the
// seg's way, whose right side the seg faces: that far times the line's
// length.
std::int64_t ScaledBehind(const SegEnds& line, std::int32_t x, std::int32_t y) {
    const std::int64_t dx = line.xe - line.xs;
    const std::int64_t dy = line.ye - line.ys;
    return dx * (y - line.ys) - dy * (x - line.xs);
}

// Whether an end of some seg lies more than `slack` units behind the line
// of another seg's linedef. The scaled distances are exact integers; only
// the comparison with the slack times the length is made in doubles.
bool HasEndBehindALine(const TreeBuild& build, const SegList& list, std::int32_t slack) {
    for (const SegRecord& own : list.elements) {
        SegEnds line = LinedefEndsOf(build.level, own);
        if (own.side != 0) line = {line.xe, line.ye, line.xs, line.ys};
        const double length = std::hypot(line.xe - line.xs, line.ye - line.ys);
        const double limit = slack * length;
        for (const SegRecord& other : list.elements) {
            const SegEnds ends = KnownEndsOf(build.tree.vertexes, other);
            if (static_cast<double>(ScaledBehind(line, ends.xs, ends.ys)) > limit ||
                static_cast<double>(ScaledBehind(line, ends.xe, ends.ye)) > limit) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::int32_t SectorOf(const Level& level, const SegRecord& seg) {
    const LinedefRecord& line = level.linedefs[seg.linedef];
    return level.sidedefs[seg.side == 0 ? line.rightSidedef : line.leftSidedef].sector;
}

bool FacesOneSector(const Level& level, const SegList& list) {
    const std::int32_t first = SectorOf(level, list[0]);
    for (std::int32_t i = 1; i < list.Count(); ++i) {
        if (SectorOf(level, list[i]) != first) return false;
    }
    return true;
}

std::int32_t WholeDegrees(std::int16_t angle) {
    const double degrees = angle * 90.0 / 16384.0 + (angle < 0 ? 360.0 : 0.0);
    return static_cast<std::int32_t>(std::nearbyint(degrees));
}

bool NeedsSplit(const Level& level, const SegList& list) {
    return !FacesOneSector(level, list) || HasConcaveTurn(list);
}

bool NeedsSplit(const TreeBuild& build, const SegList& list) {
    if (NeedsSplit(build.level, list)) return true;
    const std::int32_t slack = build.rules.convexSlack;
    return slack > 0 && HasEndBehindALine(build, list, slack);
}

SegList WithoutStubsOfOtherSectors(const TreeBuild& build, const SegList& list,
                                   std::int32_t sector) {
    SegList kept(list.limits);
    for (const SegRecord& seg : list.elements) {
        if (SectorOf(build.level, seg) == sector ||
            !IsZeroLength(KnownEndsOf(build.tree.vertexes, seg))) {
            kept.elements.push_back(seg);
        }
    }
    return kept;
}

std::string OverlapWarning(const Level& level, const SegList& list) {
    std::int32_t other = 1;
    while (other < list.Count() && SectorOf(level, list[other]) == SectorOf(level, list[0])) {
        ++other;
    }
    return "linedefs " + std::to_string(list[0].linedef) + " and " +
           std::to_string(list[other].linedef) +
           " face different sectors where no line of the level parts them: "
           "one subsector faces both";
}

// The segs go in before the subsector, so a level over both limits at
// once stops at the segs'.
std::int32_t MakeSubsector(Tree& tree, const SegList& list) {
    const SubsectorRecord subsector{list.Count(), tree.segs.Count()};
    for (std::int32_t i = 0; i < list.Count(); ++i)
        tree.segs.Append(list[i], failure_places::kSubsectorSeg);
    return tree.subsectors.Append(subsector, failure_places::kSubsectorMade);
}
