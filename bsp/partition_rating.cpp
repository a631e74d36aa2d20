#include "bsp/partition_rating.h"

#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "bsp/seg_splitting.h"
#include "bsp/side_rule.h"

namespace {

// The blocks of a placed list that no box settled, to be tested.

// How many values of the sorted `column` come `before` the place sought
// (all those for which it holds come first). Each step of the search halves
// the range with a conditional move instead of a branch, which on sorted
// data a processor would guess wrong half of the time.
template <typename Before>
std::size_t CountBefore(const std::vector<std::int32_t>& column, Before before) {
    if (column.empty()) return 0;
    const std::int32_t* first = column.data();
    std::size_t length = column.size();
    while (length > 1) {
        const std::size_t half = length / 2;
        first = before(first[half]) ? first + half : first;
        length -= half;
    }
    return static_cast<std::size_t>(first - column.data()) + (before(*first) ? 1 : 0);
}

// The segs wholly on each side of a level or upright candidate, from the
// sorted extents: a seg whose every y lies below a line running +x lies on
// its right, one wholly above on its left, and the same across x for an
// upright line. They count on those sides whatever the other segs do, so
// their larger number bounds the candidate's cost from below before a
// single seg is tested; many lines far from the middle of the list end
// here. Returns 0 for a diagonal line, for a seg of no length (whose
// "line" places every seg by its direction), or without the extents.
std::int32_t WhollyOnOneSide(const ListGeometry& g, const SegEnds& ends,
                             const CandidateLine& line) {
    if (g.lowestX.empty() || (line.dx != 0) == (line.dy != 0)) return 0;
    const bool level = line.dy == 0;
    const std::vector<std::int32_t>& lowest = level ? g.lowestY : g.lowestX;
    const std::vector<std::int32_t>& highest = level ? g.highestY : g.highestX;
    const std::int32_t at = level ? ends.ys : ends.xs;
    const std::size_t below = CountBefore(highest, [at](std::int32_t v) { return v < at; });
    const std::size_t above =
        lowest.size() - CountBefore(lowest, [at](std::int32_t v) { return v <= at; });
    return static_cast<std::int32_t>(std::max(below, above));
}

// Which corners of a box lie farthest to the left and to the right of a
// line: with those two side values, one test of each places the box. The
// corners' side values are exact, as the lanes' are.
struct BoxCorners {
    std::int64_t dx, dy, offset;
    // Indices into a box's fields, lowestX, lowestY, highestX, highestY.
    std::size_t leftX, leftY, rightX, rightY;

    explicit BoxCorners(const CandidateLine& line)
        : dx(line.dx),
          dy(line.dy),
          offset(line.offset),
          leftX(line.dy >= 0 ? 0 : 2),
          leftY(line.dx >= 0 ? 3 : 1),
          rightX(line.dy >= 0 ? 2 : 0),
          rightY(line.dx >= 0 ? 1 : 3) {}

    std::int64_t SideValue(const BlockBox& box, std::size_t x, std::size_t y) const {
        const std::int32_t* fields = &box.lowestX;
        return fields[x] * dy - fields[y] * dx;
    }
    bool WhollyLeft(const BlockBox& box) const { return SideValue(box, rightX, rightY) < offset; }
    bool WhollyRight(const BlockBox& box) const { return SideValue(box, leftX, leftY) > offset; }
};

// Counts the segs of a placed list whose boxes lie strictly on one side of
// the line, from the top level of boxes down, each level testing only the
// boxes within those the level above left open, and returns how many
// blocks no box settles, listed in `tally.open`; none once `beaten` says
// so after a level. Every end of a box's segs lies on the side of the line
// where the box lies, so none of them crosses it. A line far from the
// middle of the list is beaten after a few big boxes. The loop has no
// branch on a box's side, which no processor could guess.
template <typename Beaten>
std::optional<std::size_t> CountWholeBoxes(const ListGeometry& g, const CandidateLine& line,
                                           SideTally& tally, const Beaten& beaten) {
    const BoxCorners corners(line);
    std::size_t level = g.boxLevels.size() - 1;
    std::size_t span = kBlock;
    for (std::size_t k = 0; k < level; ++k) span *= kBoxArity;
    std::size_t open = g.boxLevels[level].size();
    for (std::size_t box = 0; box < open; ++box) tally.open[box] = static_cast<std::uint32_t>(box);
    for (;; --level, span /= kBoxArity) {
        const std::vector<BlockBox>& boxes = g.boxLevels[level];
        const std::size_t boxesBelow = level == 0 ? 0 : g.boxLevels[level - 1].size();
        std::size_t below = 0;
        for (std::size_t k = 0; k < open; ++k) {
            const std::uint32_t box = tally.open[k];
            const BlockBox& b = boxes[box];
            const bool left = corners.WhollyLeft(b);
            const bool right = corners.WhollyRight(b);
            const auto segs = static_cast<std::int32_t>(std::min(g.count, (box + 1) * span) -
                                                        std::size_t{box} * span);
            tally.left += left ? segs : 0;
            tally.right += right ? segs : 0;
            const bool mixed = !(left || right);
            if (level == 0) {
                tally.below[below] = box;
                below += mixed ? 1 : 0;
                continue;
            }
            const std::size_t inner = std::size_t{box} * kBoxArity;
            for (std::size_t i = 0; i < kBoxArity; ++i) {
                tally.below[below + i] = static_cast<std::uint32_t>(inner + i);
            }
            below += mixed ? std::min(kBoxArity, boxesBelow - inner) : 0;
        }
        std::swap(tally.open, tally.below);
        open = below;
        if (beaten()) return std::nullopt;
        if (level == 0) return open;
    }
}

// Counts the sides of all segs of the list from exact integer tests alone,
// and gathers the segs that cross the line; false once the counts show the
// candidate beaten. A cut only adds to the cost, so the cost of the counts
// so far bounds the final one from below, and most candidates end here.
// The blocks a box settles are counted first: the count of a line far from
// the middle of a placed list passes the best one before a seg is tested.
bool CountSides(const Rating& rating, std::size_t c, const CandidateLine& line,
                std::int32_t diagonal, SideTally& tally) {
    const ListGeometry& g = rating.geometry;
    const ClassifyBlock classify = FitsLanes(line) ? rating.lanes : rating.exact;
    tally.candidate = c;
    tally.counted = true;
    tally.beaten = false;
    tally.right = 0;
    tally.left = 0;
    tally.crossed.clear();
    const auto beaten = [&] {
        if (!rating.Beaten(CostOf(rating.build.rules, diagonal, 0, tally.right, tally.left), c))
            return false;
        tally.beaten = true;
        return true;
    };
    const auto countBlock = [&](std::size_t first) {
        const BlockSides sides = classify(g, line, first);
        const auto inBlock = static_cast<std::int32_t>(std::min(g.count - first, kBlock));
        tally.right += sides.rightCount;
        tally.left += inBlock - sides.rightCount - sides.crossingCount;
        if (sides.crossing != 0) {
            tally.crossed.push_back({static_cast<std::uint32_t>(first / kBlock), sides.crossing});
        }
    };
    if (g.boxLevels.empty()) {
        for (std::size_t first = 0; first < g.count; first += kBlock) {
            countBlock(first);
            if (beaten()) return false;
        }
        return true;
    }
    const std::optional<std::size_t> open = CountWholeBoxes(g, line, tally, beaten);
    if (!open) return false;
    for (std::size_t k = 0; k < *open; ++k) {
        countBlock(std::size_t{tally.open[k]} * kBlock);
        if (beaten()) return false;
    }
    return true;
}

// How a candidate's line relates to the line whose sides a thread counted
// last. On the same line, running the same way, every seg lies on the same
// side of both. Run the other way, as the two segs of a two-sided linedef
// are, every seg lies on the other side and the same segs cross it; only a
// seg of no length on the line could count on the left of both (a line
// running up and left, or down and right, has no direction code in common
// with it), so lists with such segs are counted anew.
enum class LineRelation { kOther, kSameWay, kReversed };

LineRelation RelationToCounted(const ListGeometry& g, const SideTally& tally, std::size_t c) {
    if (!tally.counted) return LineRelation::kOther;
    const SegEnds& counted = g.lines[tally.candidate];
    const SegEnds& now = g.lines[c];
    const std::int64_t dx = counted.xe - counted.xs;
    const std::int64_t dy = counted.ye - counted.ys;
    const std::int64_t nowDx = now.xe - now.xs;
    const std::int64_t nowDy = now.ye - now.ys;
    const bool parallel = dx * nowDy == dy * nowDx;
    const bool startOnLine = (now.xs - counted.xs) * dy == (now.ys - counted.ys) * dx;
    if ((dx == 0 && dy == 0) || (nowDx == 0 && nowDy == 0) || !parallel || !startOnLine) {
        return LineRelation::kOther;
    }
    if (dx * nowDx + dy * nowDy > 0) return LineRelation::kSameWay;
    return g.hasPointSegs ? LineRelation::kOther : LineRelation::kReversed;
}

}  // namespace

// Rates candidate `c` and returns its key, or kRejected once it cannot win
// or when nothing lies on its left. Only a candidate still in the running
// once its sides are counted works out where its line crosses the segs
// that cross it: such a seg is cut, and counts on both sides, only where
// the crossing says so, and otherwise on neither side. The candidate's own
// terms of the crossing are worked out once for all those segs.
RatingKey RateCandidate(const Rating& rating, std::size_t c, SideTally& tally) {
    const ListGeometry& g = rating.geometry;
    const CandidateLine line = LineOf(g.lines[c]);
    const std::int32_t diagonal =
        line.dx != 0 && line.dy != 0 ? rating.build.rules.diagonalCost : 0;
    const LineRelation relation = RelationToCounted(g, tally, c);
    if (relation != LineRelation::kOther) {
        // Beaten on the way, the line is beaten at the same count for this
        // candidate too, as it comes later in the list.
        tally.candidate = c;
        if (tally.beaten) return kRejected;
        if (relation == LineRelation::kReversed) std::swap(tally.right, tally.left);
    } else if (rating.Beaten(WhollyOnOneSide(g, g.lines[c], line), c) ||
               !CountSides(rating, c, line, diagonal, tally)) {
        return kRejected;
    }
    const PartitionTerms terms = TermsOf(g.lines[c]);
    std::int32_t cuts = 0;
    // The cut segs that leave a piece of length on the left: all but those
    // cut at an end, which go whole to the side of their other end (and
    // leave a piece of no length on the other side). A line that would put
    // nothing else on its left could be chosen again and again below.
    std::int32_t cutOnLeft = 0;
    const DividingLine divider{line.x, line.y, line.dx, line.dy};
    for (const CrossedBlock& crossed : tally.crossed) {
        for (std::uint64_t bits = crossed.segs; bits != 0; bits &= bits - 1) {
            const std::size_t seg = std::size_t{crossed.block} * kBlock +
                                    static_cast<std::size_t>(std::countr_zero(bits));
            const SplitPoint point = CrossingPoint(terms, g.tested[seg], rating.build.rules);
            if (!point.cut) continue;
            ++cuts;
            cutOnLeft += LeavesLengthOnLeft(divider, g.tested[seg], point) ? 1 : 0;
            if (rating.Beaten(CostOf(rating.build.rules, diagonal, cuts, tally.right, tally.left),
                              c))
                return kRejected;
        }
    }
    if (tally.left + cutOnLeft == 0) return kRejected;
    return KeyOf(CostOf(rating.build.rules, diagonal, cuts, tally.right, tally.left), c);
}
