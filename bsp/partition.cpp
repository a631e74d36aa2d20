#include "bsp/partition.h"

#include <algorithm>
#include <vector>

#include "bsp/seg_splitting.h"
#include "core/console.h"

namespace {

constexpr std::int32_t kNoCandidateYet = 32767;
constexpr std::int32_t kCutCost = 8;
constexpr char kSpinnerGlyphs[] = "|/-\\";

// Side of a point as the sign of (px - x1)·dy - (py - y1)·dx, with the two
// products compared exactly.
int SideOf(std::int64_t px, std::int64_t py, const SegEnds& line, std::int64_t dx, std::int64_t dy) {
    const std::int64_t right = (px - line.xs) * dy;
    const std::int64_t left = (py - line.ys) * dx;
    return (right > left) - (right < left);
}

bool RunsSameWay(const SegEnds& seg, std::int64_t dx, std::int64_t dy) {
    return (dx > 0) == (seg.xe - seg.xs > 0) && (dy > 0) == (seg.ye - seg.ys > 0);
}

struct SideCounts {
    std::int32_t right = 0, left = 0, cuts = 0;

    std::int32_t Cost() const { return kCutCost * cuts + std::max(right, left); }
};

// Counts one seg against the candidate line: right, left, both (a cut), or
// neither (a crossing too near an endpoint to be cut).
void CountSeg(const SegEnds& candidate, const SegEnds& seg, std::int64_t dx, std::int64_t dy,
              SideCounts& counts) {
    const int start = SideOf(seg.xs, seg.ys, candidate, dx, dy);
    const int end = SideOf(seg.xe, seg.ye, candidate, dx, dy);
    if (start != 0 && end != 0 && start != end) {
        if (CrossingPoint(candidate, seg).cut) {
            ++counts.cuts;
            ++counts.right;
            ++counts.left;
        }
        return;
    }
    const int side = start != 0 ? start : end != 0 ? end : (RunsSameWay(seg, dx, dy) ? 1 : -1);
    if (side > 0) {
        ++counts.right;
    } else {
        ++counts.left;
    }
}

// The candidate's final counts, or nothing (cost above `bestCost`) once its
// running cost passes the best so far: the counters only grow.
bool RateCandidate(const std::vector<SegEnds>& ends, std::size_t candidate, std::int32_t bestCost,
                   SideCounts& counts) {
    const SegEnds& line = ends[candidate];
    const std::int64_t dx = line.xe - line.xs;
    const std::int64_t dy = line.ye - line.ys;
    counts.cuts = dx != 0 && dy != 0 ? 1 : 0;
    for (std::size_t l = 0; l < ends.size(); ++l) {
        if (l == candidate) {
            ++counts.right;
            continue;
        }
        CountSeg(line, ends[l], dx, dy, counts);
        if (counts.Cost() > bestCost) return false;
    }
    return true;
}

}  // namespace

std::int16_t PickPartition(const SegList& list, int statusLength) {
    std::vector<SegEnds> ends(static_cast<std::size_t>(list.Count()));
    for (std::int32_t i = 0; i < list.Count(); ++i) ends[static_cast<std::size_t>(i)] = EndsOf(list[i]);
    std::int32_t bestCost = kNoCandidateYet;
    std::int16_t bestIndex = -1;
    int glyph = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (i % 10 == 0 && quietMode != -1) {
            ShowSpinnerGlyph(statusLength, kSpinnerGlyphs[glyph]);
            glyph = (glyph + 1) % 4;
        }
        SideCounts counts;
        if (!RateCandidate(ends, i, bestCost, counts)) continue;
        if (counts.right > 0 && counts.left > 0 && counts.Cost() < bestCost) {
            bestCost = counts.Cost();
            bestIndex = static_cast<std::int16_t>(i);
        }
    }
    return bestIndex;
}
