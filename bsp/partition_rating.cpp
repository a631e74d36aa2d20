#include "bsp/partition_rating.h"

#include <bit>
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

// The side of the line on which `box` lies strictly: 1 right, -1 left, 0
// when the line passes through it or touches it. The corners' side values
// are exact, as the lanes' are.
int SideOfBox(const BlockBox& box, const CandidateLine& line) {
    const std::int64_t dx = line.dx;
    const std::int64_t dy = line.dy;
    const std::int64_t highest =
        (dy >= 0 ? box.highestX : box.lowestX) * dy - (dx >= 0 ? box.lowestY : box.highestY) * dx;
    const std::int64_t lowest =
        (dy >= 0 ? box.lowestX : box.highestX) * dy - (dx >= 0 ? box.highestY : box.lowestY) * dx;
    if (highest < line.offset) return -1;
    if (lowest > line.offset) return 1;
    return 0;
}

// Counts the segs of the blocks from `firstBlock` to `endBlock` on the side
// of the line where their box lies strictly, when it does (true): every end
// of them lies there too, so none of them crosses the line.
bool CountWhole(const ListGeometry& g, const BlockBox& box, const CandidateLine& line,
                std::size_t firstBlock, std::size_t endBlock, SideTally& tally) {
    const int side = SideOfBox(box, line);
    if (side == 0) return false;
    for (std::size_t block = firstBlock; block < endBlock; ++block) tally.crossings[block] = 0;
    const std::size_t segs = std::min(g.count, endBlock * kBlock) - firstBlock * kBlock;
    (side > 0 ? tally.right : tally.left) += static_cast<std::int32_t>(segs);
    return true;
}

// Counts the blocks of a placed list that lie strictly on one side of the
// line whole, a group of blocks at once where the group's box does, and
// lists the others in `mixed`; returns how many it listed.
std::size_t CountWholeBlocks(const ListGeometry& g, const CandidateLine& line, SideTally& tally) {
    std::size_t count = 0;
    const auto countBlocks = [&](std::size_t firstBlock, std::size_t endBlock) {
        for (std::size_t block = firstBlock; block < endBlock; ++block) {
            if (!CountWhole(g, g.boxes[block], line, block, block + 1, tally)) {
                tally.mixed[count++] = static_cast<std::uint32_t>(block);
            }
        }
    };
    if (g.groupBoxes.empty()) {
        countBlocks(0, g.boxes.size());
        return count;
    }
    for (std::size_t group = 0; group < g.groupBoxes.size(); ++group) {
        const std::size_t firstBlock = group * kBlocksInGroup;
        const std::size_t endBlock = std::min(g.boxes.size(), firstBlock + kBlocksInGroup);
        if (!CountWhole(g, g.groupBoxes[group], line, firstBlock, endBlock, tally)) {
            countBlocks(firstBlock, endBlock);
        }
    }
    return count;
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
        tally.crossings[first / kBlock] = sides.crossing;
    };
    if (g.boxes.empty()) {
        for (std::size_t first = 0; first < g.count; first += kBlock) {
            countBlock(first);
            if (beaten()) return false;
        }
        return true;
    }
    const std::size_t mixedCount = CountWholeBlocks(g, line, tally);
    if (beaten()) return false;
    for (std::size_t k = 0; k < mixedCount; ++k) {
        countBlock(std::size_t{tally.mixed[k]} * kBlock);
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
    for (std::size_t block = 0; block * kBlock < g.count; ++block) {
        for (std::uint64_t bits = tally.crossings[block]; bits != 0; bits &= bits - 1) {
            const std::size_t seg =
                block * kBlock + static_cast<std::size_t>(std::countr_zero(bits));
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
