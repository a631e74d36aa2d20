#include "bsp/subsector.h"

#include <cmath>
#include <cstdint>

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
        const std::int16_t end = list[j].endVertex;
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

}  // namespace

std::int16_t SectorOf(const Level& level, const SegRecord& seg) {
    const LinedefRecord& line = level.linedefs[seg.linedef];
    return level.sidedefs[seg.side == 0 ? line.rightSidedef : line.leftSidedef].sector;
}

bool FacesOneSector(const Level& level, const SegList& list) {
    const std::int16_t first = SectorOf(level, list[0]);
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

// The segs go in before the subsector, so a level over both limits at
// once stops at the segs'.
std::int16_t MakeSubsector(Tree& tree, const SegList& list) {
    const SubsectorRecord subsector{static_cast<std::int16_t>(list.Count()),
                                    static_cast<std::int16_t>(tree.segs.Count())};
    for (std::int32_t i = 0; i < list.Count(); ++i)
        tree.segs.Append(list[i], failure_places::kSubsectorSeg);
    return static_cast<std::int16_t>(
        tree.subsectors.Append(subsector, failure_places::kSubsectorMade));
}
