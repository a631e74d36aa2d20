#include "bsp/partition_rating.h"

#include <bit>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "bsp/seg_splitting.h"
#include "bsp/side_rule.h"
#include "bsp/side_test_lanes.h"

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

// The kBoxArity boxes of one level from `first` on, as lanes.
using BoxLanes = Int32Lanes<kBoxArity>;

BoxLanes LanesAt(const std::vector<std::int32_t>& column, std::size_t first) {
    BoxLanes lanes;
    std::memcpy(&lanes, &column[first], sizeof lanes);
    return lanes;
}

// Tells which of kBoxArity boxes lie strictly on each side of a line that
// fits the lanes, from the side values of the two corners that lie
// farthest to its left and to its right; as exact as the lanes' side
// tests, whose bounds the corners keep.
struct BoxSides {
    std::int32_t dx, dy, offset;
    bool leftHighX, leftLowY;

    explicit BoxSides(const CandidateLine& line)
        : dx(line.dx),
          dy(line.dy),
          offset(static_cast<std::int32_t>(line.offset)),
          leftHighX(line.dy < 0),
          leftLowY(line.dx < 0) {}

    // Lanes of boxes wholly on the left, and wholly on the right.
    void Test(const BoxLevel& level, std::size_t first, BoxLanes& left, BoxLanes& right) const {
        const BoxLanes lowX = LanesAt(level.lowestX, first);
        const BoxLanes highX = LanesAt(level.highestX, first);
        const BoxLanes lowY = LanesAt(level.lowestY, first);
        const BoxLanes highY = LanesAt(level.highestY, first);
        const BoxLanes leftmost = (leftHighX ? highX : lowX) * dy - (leftLowY ? lowY : highY) * dx;
        const BoxLanes rightmost = (leftHighX ? lowX : highX) * dy - (leftLowY ? highY : lowY) * dx;
        left = rightmost < offset;
        right = leftmost > offset;
    }
};

// Counts the segs of a placed list whose boxes lie strictly on one side of
// a line that fits the lanes, from the top level of boxes down, each level
// testing only the boxes within those the level above left open, and
// returns how many blocks no box settles, listed in `tally.open`; none
// once `beaten` says so after a level. Every end of a box's segs lies on
// the side of the line where the box lies, so none of them crosses it. A
// line far from the middle of the list is beaten after a few big boxes.
// The boxes within one are tested at once, and no branch depends on a
// box's side, which no processor could guess.
template <typename Beaten>
std::optional<std::size_t> CountWholeBoxes(const ListGeometry& g, const CandidateLine& line,
                                           SideTally& tally, const Beaten& beaten) {
    const BoxSides sides(line);
    BoxLanes lane{};
    for (std::size_t i = 0; i < kBoxArity; ++i) lane[i] = static_cast<std::int32_t>(i);
    std::size_t span = kBlock;
    for (std::size_t k = 1; k < g.boxLevels.size(); ++k) span *= kBoxArity;
    // The top level is tested as the boxes within one box above it.
    tally.open[0] = 0;
    std::size_t open = 1;
    for (std::size_t level = g.boxLevels.size() - 1;; --level, span /= kBoxArity) {
        const BoxLevel& boxes = g.boxLevels[level];
        const auto levelSpan = static_cast<std::int32_t>(span);
        std::size_t below = 0;
        for (std::size_t k = 0; k < open; ++k) {
            const std::size_t first = std::size_t{tally.open[k]} * kBoxArity;
            BoxLanes left, right;
            sides.Test(boxes, first, left, right);
            const BoxLanes index = lane + static_cast<std::int32_t>(first);
            const BoxLanes start = index * levelSpan;
            const BoxLanes inList = index < static_cast<std::int32_t>(boxes.count);
            const BoxLanes count = BoxLanes{} + static_cast<std::int32_t>(g.count);
            const BoxLanes end = start + levelSpan;
            const BoxLanes segs = ((end < count ? end : count) - start) & inList;
            const BoxLanes settled = left | right;
            for (std::size_t i = 0; i < kBoxArity; ++i) {
                tally.left += segs[i] & left[i];
                tally.right += segs[i] & right[i];
                tally.below[below] = static_cast<std::uint32_t>(index[i]);
                below += static_cast<std::size_t>(inList[i] & ~settled[i] & 1);
            }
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
    // A line longer than the lanes hold, rare, has its blocks tested one by
    // one.
    if (g.boxLevels.empty() || !FitsLanes(line)) {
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
