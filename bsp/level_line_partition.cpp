#include "bsp/level_line_partition.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "bsp/fixed_point_cut.h"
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
        const std::int32_t sector = SectorOf(build.level, seg);
        if (rules.exactCuts) {
            const FixedDivision division = DivideSegExactly(build, line, seg);
            const bool cut = division.cut.has_value();
            cuts += cut ? 1 : 0;
            right += cut || division.toRight ? 1 : 0;
            left += cut || !division.toRight ? 1 : 0;
            if (cut || division.toRight) sectors.Add(sector, true);
            if (cut || !division.toRight) sectors.Add(sector, false);
            continue;
        }
        const PlacedSeg placed = Place(build, line, seg);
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

// The box of the list's seg ends.
struct EndsBox {
    std::int32_t left, bottom, right, top;
};

EndsBox BoxOfEnds(const TreeBuild& build, const SegList& list) {
    EndsBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const SegRecord& seg : list.elements) {
        const SegEnds ends = KnownEndsOf(build.tree.vertexes, seg);
        box = {std::min({box.left, ends.xs, ends.xe}), std::min({box.bottom, ends.ys, ends.ye}),
               std::max({box.right, ends.xs, ends.xe}), std::max({box.top, ends.ys, ends.ye})};
    }
    return box;
}

// Whether every corner of `box` lies strictly on one side of `line`: then
// so does every seg, and the line divides nothing. Tested first, it spares
// the list's segs of every line of a large level far from it. The box's
// centre lies that far from the line, in side products, and its corners at
// most `reach` nearer or farther (both doubled to stay whole).
bool StrictlyOnOneSide(const EndsBox& box, const DividingLine& line) {
    const std::int64_t dx = line.dx, dy = line.dy;
    const std::int64_t centre =
        dy * (std::int64_t{box.left} + box.right - 2 * std::int64_t{line.x}) -
        dx * (std::int64_t{box.bottom} + box.top - 2 * std::int64_t{line.y});
    const std::int64_t reach = (dy < 0 ? -dy : dy) * (std::int64_t{box.right} - box.left) +
                               (dx < 0 ? -dx : dx) * (std::int64_t{box.top} - box.bottom);
    return (centre < 0 ? -centre : centre) > reach;
}

// The cheapest line of the `count` linedefs `linedef(0)`, `linedef(1)`,
// ..., the first of equal costs.
template <typename Linedef>
std::optional<DividingLine> CheapestLine(const TreeBuild& build, const LevelLineIndex& lines,
                                         const SegList& list, const EndsBox& box, std::size_t count,
                                         const Linedef& linedef) {
    std::optional<DividingLine> best;
    std::int32_t bestCost = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::optional<DividingLine>& candidate = lines.Line(linedef(k));
        if (!candidate) continue;
        const DividingLine& line = *candidate;
        if (StrictlyOnOneSide(box, line)) continue;
        const std::optional<std::int32_t> cost = CostOfDividing(build, list, line);
        if (cost && (!best || *cost < bestCost)) {
            best = line;
            bestCost = *cost;
        }
    }
    return best;
}

// Squares of this many units; a linedef whose box reaches more than
// kMostSquares of them is looked at for every list.
constexpr std::int32_t kSquareSize = 512;
constexpr std::int64_t kMostSquares = 16;

std::int32_t SquareOf(std::int32_t coordinate, std::int32_t origin) {
    return (coordinate - origin) / kSquareSize;
}

}  // namespace

LevelLineIndex::LevelLineIndex(const Level& level) {
    if (level.linedefs.Count() == 0) return;
    std::int32_t right = INT32_MIN, top = INT32_MIN;
    originX_ = originY_ = INT32_MAX;
    for (const VertexRecord& v : level.vertexes.elements) {
        originX_ = std::min<std::int32_t>(originX_, v.x);
        originY_ = std::min<std::int32_t>(originY_, v.y);
        right = std::max<std::int32_t>(right, v.x);
        top = std::max<std::int32_t>(top, v.y);
    }
    columns_ = SquareOf(right, originX_) + 1;
    rows_ = SquareOf(top, originY_) + 1;
    squares_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
    for (std::int32_t i = 0; i < level.linedefs.Count(); ++i) {
        const SegEnds ends = LinedefLine(level, i, 0);
        lines_.push_back(IsZeroLength(ends)
                             ? std::nullopt
                             : std::optional(DividingLine{ends.xs, ends.ys, ends.xe - ends.xs,
                                                          ends.ye - ends.ys}));
        const std::int32_t c0 = SquareOf(std::min(ends.xs, ends.xe), originX_);
        const std::int32_t c1 = SquareOf(std::max(ends.xs, ends.xe), originX_);
        const std::int32_t r0 = SquareOf(std::min(ends.ys, ends.ye), originY_);
        const std::int32_t r1 = SquareOf(std::max(ends.ys, ends.ye), originY_);
        if (static_cast<std::int64_t>(c1 - c0 + 1) * (r1 - r0 + 1) > kMostSquares) {
            long_.push_back(i);
            continue;
        }
        for (std::int32_t r = r0; r <= r1; ++r)
            for (std::int32_t c = c0; c <= c1; ++c)
                squares_[static_cast<std::size_t>(r * columns_ + c)].push_back(i);
    }
}

std::vector<std::int32_t> LevelLineIndex::Near(std::int32_t left, std::int32_t bottom,
                                               std::int32_t right, std::int32_t top) const {
    std::vector<std::int32_t> near = long_;
    const auto clamped = [](std::int32_t square, std::int32_t count) {
        return std::clamp(square, 0, count - 1);
    };
    if (squares_.empty()) return near;
    const std::int32_t c0 = clamped(SquareOf(left, originX_), columns_);
    const std::int32_t c1 = clamped(SquareOf(right, originX_), columns_);
    const std::int32_t r0 = clamped(SquareOf(bottom, originY_), rows_);
    const std::int32_t r1 = clamped(SquareOf(top, originY_), rows_);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            const std::vector<std::int32_t>& square =
                squares_[static_cast<std::size_t>(r * columns_ + c)];
            near.insert(near.end(), square.begin(), square.end());
        }
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    return near;
}

std::optional<DividingLine> PickOwnLineFacingAway(const TreeBuild& build, const SegList& list) {
    std::optional<DividingLine> best;
    std::int32_t bestCost = 0;
    for (const SegRecord& seg : list.elements) {
        const SegEnds ends = LineEndsOf(build, seg);
        if (IsZeroLength(ends)) continue;
        const DividingLine line{ends.xs, ends.ys, ends.xe - ends.xs, ends.ye - ends.ys, true};
        const std::optional<std::int32_t> cost = CostOfDividing(build, list, line);
        if (cost && (!best || *cost < bestCost)) {
            best = line;
            bestCost = *cost;
        }
    }
    return best;
}

std::optional<DividingLine> PickLevelLine(const TreeBuild& build, const SegList& list) {
    const std::optional<LevelLineIndex> own =
        build.levelLines ? std::nullopt : std::optional<LevelLineIndex>(build.level);
    const LevelLineIndex& lines = build.levelLines ? *build.levelLines : *own;
    const EndsBox box = BoxOfEnds(build, list);
    const std::vector<std::int32_t> near = lines.Near(box.left, box.bottom, box.right, box.top);
    const std::optional<DividingLine> line =
        CheapestLine(build, lines, list, box, near.size(), [&](std::size_t k) { return near[k]; });
    if (line) return line;
    return CheapestLine(build, lines, list, box, static_cast<std::size_t>(lines.Count()),
                        [](std::size_t k) { return static_cast<std::int32_t>(k); });
}
