#include "bsp/level_line_partition.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bsp/seg_splitting.h"
#include "bsp/subsector.h"

namespace {

// The sectors a list's segs face, and on which sides of a line.
class SidesOfSectors {
  public:
    void Add(std::int32_t sector, bool right) {
        auto at = std::find_if(faced_.begin(), faced_.end(),
                               [&](const Faced& faced) { return faced.sector == sector; });
        if (at == faced_.end()) at = faced_.insert(faced_.end(), Faced{sector, false, false});
        (right ? at->right : at->left) = true;
    }

    // Whether each side faces fewer sectors than the whole list.
    bool EachSideFewer() const {
        const auto count = [&](bool Faced::*side) {
            return std::count_if(faced_.begin(), faced_.end(),
                                 [&](const Faced& faced) { return faced.*side; });
        };
        const auto all = static_cast<std::ptrdiff_t>(faced_.size());
        return count(&Faced::right) < all && count(&Faced::left) < all;
    }

  private:
    struct Faced {
        std::int32_t sector;
        bool right, left;
    };
    std::vector<Faced> faced_;
};

// The cost of dividing `list` by `line` as the division would, or none when
// a side would face as many sectors as the list: a line that leaves the
// sectors together only cuts the list into more lists like it. A cut at a
// seg's end leaves the seg whole on one side and a piece of no length on
// the other, which counts there as a point.
std::optional<std::int32_t> CostOfDividing(const TreeBuild& build, const SegList& list,
                                           const DividingLine& line) {
    const SegEnds ends{line.x, line.y, line.x + line.dx, line.y + line.dy};
    const BuildRules& rules = build.rules;
    std::int32_t right = 0, left = 0, cuts = 0;
    SidesOfSectors sectors;
    for (const SegRecord& seg : list.elements) {
        const PlacedSeg placed = Place(build, line, seg);
        const std::int32_t sector = SectorOf(build.level, seg);
        const SplitPoint point =
            Crosses(placed.sides) ? FindSplitPoint(build, ends, seg) : SplitPoint{false, 0, 0};
        const bool atStart = point.x == placed.ends.xs && point.y == placed.ends.ys;
        if (point.cut && !atStart && !crossing::IsAnEnd(point.x, point.y, placed.ends)) {
            ++cuts;
            ++right;
            ++left;
            sectors.Add(sector, true);
            sectors.Add(sector, false);
            continue;
        }
        // Cut at its start, a seg leaves its piece of no length on its
        // start's side and goes whole to the other.
        const bool toRight = point.cut ? GoesRight(line, placed.way, placed.sides) != atStart
                                       : GoesRightWhole(line, placed.way, placed.sides, rules);
        ++(toRight ? right : left);
        sectors.Add(sector, toRight);
    }
    if (right == 0 || left == 0 || !sectors.EachSideFewer()) return std::nullopt;
    const std::int32_t diagonal = line.dx != 0 && line.dy != 0 ? rules.diagonalCost : 0;
    return diagonal + rules.cutCost * cuts + std::max(right, left);
}

}  // namespace

std::optional<DividingLine> PickLevelLine(const TreeBuild& build, const SegList& list) {
    std::optional<DividingLine> best;
    std::int32_t bestCost = 0;
    for (std::int32_t i = 0; i < build.level.linedefs.Count(); ++i) {
        const SegEnds ends = LinedefLine(build.level, i, 0);
        if (IsZeroLength(ends)) continue;
        const DividingLine line{ends.xs, ends.ys, ends.xe - ends.xs, ends.ye - ends.ys};
        const std::optional<std::int32_t> cost = CostOfDividing(build, list, line);
        if (cost && (!best || *cost < bestCost)) {
            best = line;
            bestCost = *cost;
        }
    }
    return best;
}
