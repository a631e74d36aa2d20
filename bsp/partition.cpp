#include "bsp/partition.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "bsp/seg_splitting.h"
#include "core/console.h"
#include "core/worker_pool.h"

namespace {

constexpr std::int32_t kCutCost = 8;
constexpr char kSpinnerGlyphs[] = "|/-\\";

// The side test of a point against a candidate line through (x1, y1) with
// direction (dx, dy) compares px·dy - py·dx with x1·dy - y1·dx. For a
// candidate whose dx and dy lie within ±32767 both sides fit 32 bits
// exactly, so SSE2's multiply-add of 16-bit pairs (which every x86-64
// processor has) tests four segs at once without a branch. Longer
// candidates, rare and mostly too long for a node anyway, take an exact
// 64-bit path, and so does every candidate where there is no SSE2.
constexpr std::size_t kLanes = 4;

// The list's coordinates gathered once per call: each seg's start and end
// as (x, y) pairs of 16-bit values, and a direction code; equal codes mean
// two segs run the same way (both rise in x or both do not, and the same
// in y). The columns are padded to whole lanes; padding lanes are masked off.
struct ListGeometry {
    std::vector<SegEnds> ends;
    std::vector<std::int16_t> starts, finishes;
    std::vector<std::int32_t> direction;
};

std::int32_t DirectionCode(bool risesX, bool risesY) {
    return (risesX ? 2 : 0) + (risesY ? 1 : 0);
}

ListGeometry GatherGeometry(const SegList& list) {
    ListGeometry g;
    const auto count = static_cast<std::size_t>(list.Count());
    const std::size_t padded = (count + kLanes - 1) / kLanes * kLanes;
    g.ends.resize(count);
    g.starts.resize(2 * padded, 0);
    g.finishes.resize(2 * padded, 0);
    g.direction.resize(padded, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const SegEnds e = EndsOf(list[static_cast<std::int32_t>(i)]);
        g.ends[i] = e;
        g.starts[2 * i] = static_cast<std::int16_t>(e.xs);
        g.starts[2 * i + 1] = static_cast<std::int16_t>(e.ys);
        g.finishes[2 * i] = static_cast<std::int16_t>(e.xe);
        g.finishes[2 * i + 1] = static_cast<std::int16_t>(e.ye);
        g.direction[i] = DirectionCode(e.xe > e.xs, e.ye > e.ys);
    }
    return g;
}

struct SideCounts {
    std::int32_t right = 0, left = 0, cuts = 0;

    std::int32_t Cost() const { return kCutCost * cuts + std::max(right, left); }
};

struct CandidateLine {
    SegEnds ends;
    std::int32_t dx, dy, direction;
};

CandidateLine LineOf(const SegEnds& ends) {
    const std::int32_t dx = ends.xe - ends.xs;
    const std::int32_t dy = ends.ye - ends.ys;
    return {ends, dx, dy, DirectionCode(dx > 0, dy > 0)};
}

// Which segs count on the right and which cross the line, as bit masks, one
// bit per seg. A seg counts on the right when its start lies on the right
// (and its end not on the left), when its start lies on the line and its
// end on the right, or when it lies on the line running the candidate's
// way; a seg whose ends lie strictly on opposite sides crosses the line;
// every other seg counts on the left.
struct LaneSides {
    unsigned right, crossing;
};

#if defined(__SSE2__)
constexpr std::int32_t kLongestLaneLine = 32767;

// The columns and the candidate's constants as the lane test reads them,
// held in registers for a whole candidate.
struct LaneInputs {
    const std::int16_t* starts;
    const std::int16_t* finishes;
    const std::int32_t* direction;
    __m128i multipliers, offset, candidateDirection;
};

bool FitsLanes(const CandidateLine& line) {
    return std::abs(line.dx) <= kLongestLaneLine && std::abs(line.dy) <= kLongestLaneLine;
}

// (dy, -dx) as 16-bit pairs in every lane, and x1·dy - y1·dx.
LaneInputs LaneInputsOf(const ListGeometry& g, const CandidateLine& line) {
    const auto pair = static_cast<std::uint32_t>(static_cast<std::uint16_t>(line.dy)) |
                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(-line.dx)) << 16);
    return {g.starts.data(), g.finishes.data(), g.direction.data(),
            _mm_set1_epi32(static_cast<int>(pair)),
            _mm_set1_epi32(line.ends.xs * line.dy - line.ends.ys * line.dx),
            _mm_set1_epi32(line.direction)};
}

int MaskBits(__m128i mask) {
    return _mm_movemask_ps(_mm_castsi128_ps(mask));
}

__m128i Load(const void* from) {
    return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

[[gnu::always_inline]] inline LaneSides ClassifyLanes(const LaneInputs& in, std::size_t at) {
    const __m128i a = _mm_madd_epi16(Load(in.starts + 2 * at), in.multipliers);
    const __m128i b = _mm_madd_epi16(Load(in.finishes + 2 * at), in.multipliers);
    const __m128i sameWay = _mm_cmpeq_epi32(Load(in.direction + at), in.candidateDirection);
    const __m128i startRight = _mm_cmpgt_epi32(a, in.offset);
    const __m128i startLeft = _mm_cmplt_epi32(a, in.offset);
    const __m128i startOn = _mm_cmpeq_epi32(a, in.offset);
    const __m128i endRight = _mm_cmpgt_epi32(b, in.offset);
    const __m128i endLeft = _mm_cmplt_epi32(b, in.offset);
    const __m128i endOn = _mm_cmpeq_epi32(b, in.offset);
    const __m128i byEnd = _mm_or_si128(endRight, _mm_and_si128(endOn, sameWay));
    const __m128i right = _mm_or_si128(_mm_andnot_si128(endLeft, startRight), _mm_and_si128(startOn, byEnd));
    const __m128i crossing =
        _mm_or_si128(_mm_and_si128(startRight, endLeft), _mm_and_si128(startLeft, endRight));
    return {static_cast<unsigned>(MaskBits(right)), static_cast<unsigned>(MaskBits(crossing))};
}
#endif

int SideOf(std::int64_t px, std::int64_t py, const CandidateLine& line) {
    const std::int64_t right = (px - line.ends.xs) * line.dy;
    const std::int64_t left = (py - line.ends.ys) * line.dx;
    return (right > left) - (right < left);
}

// The same classification with exact 64-bit products, for a long candidate.
LaneSides ClassifyExactly(const ListGeometry& g, const CandidateLine& line, std::size_t at) {
    LaneSides sides{0, 0};
    for (std::size_t lane = 0; lane < kLanes && at + lane < g.ends.size(); ++lane) {
        const SegEnds& seg = g.ends[at + lane];
        const int start = SideOf(seg.xs, seg.ys, line);
        const int end = SideOf(seg.xe, seg.ye, line);
        const bool sameWay = g.direction[at + lane] == line.direction;
        const bool right = (start > 0 && end >= 0) || (start == 0 && (end > 0 || (end == 0 && sameWay)));
        sides.right |= static_cast<unsigned>(right) << lane;
        sides.crossing |= static_cast<unsigned>(start * end < 0) << lane;
    }
    return sides;
}

// A crossing seg is cut, and counts on both sides, only where the crossing
// lies far enough from every endpoint; otherwise it counts on neither side.
void CountCut(const ListGeometry& g, const CandidateLine& line, std::size_t seg, SideCounts& counts) {
    if (CrossingPoint(line.ends, g.ends[seg]).cut) {
        ++counts.cuts;
        ++counts.right;
        ++counts.left;
    }
}

// Set bits of a block's mask, without relying on a popcount instruction
// that older processors lack.
std::int32_t SetBits(std::uint32_t bits) {
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
    return static_cast<std::int32_t>((bits * 0x01010101u) >> 24);
}

// Counts the segs of the list against the line, from the first, and
// returns false once the running cost passes `bestCost`. The cost is tested
// every 32 segs rather than after each: the counters only grow, so a
// candidate given up a little later could not have won either.
template <typename Classify>
bool CountAgainst(const ListGeometry& g, const CandidateLine& line, std::int32_t bestCost,
                  SideCounts& counts, Classify classify) {
    constexpr std::size_t kBetweenTests = 32;
    const std::size_t count = g.ends.size();
    for (std::size_t block = 0; block < count; block += kBetweenTests) {
        const std::size_t inBlock = std::min(count - block, kBetweenTests);
        std::uint32_t rightBits = 0;
        std::uint32_t crossingBits = 0;
        for (std::size_t at = 0; at < inBlock; at += kLanes) {
            const LaneSides sides = classify(block + at);
            rightBits |= sides.right << at;
            crossingBits |= sides.crossing << at;
        }
        const std::uint32_t inList = inBlock == 32 ? ~0u : (1u << inBlock) - 1;
        rightBits &= inList;
        crossingBits &= inList;
        const std::int32_t right = SetBits(rightBits);
        counts.right += right;
        counts.left += static_cast<std::int32_t>(inBlock) - right - SetBits(crossingBits);
        for (; crossingBits != 0; crossingBits &= crossingBits - 1) {
            CountCut(g, line, block + static_cast<std::size_t>(__builtin_ctz(crossingBits)), counts);
        }
        if (counts.Cost() > bestCost) return false;
    }
    return true;
}

// Rates candidate `c`; false once it is given up. The candidate itself lies
// on its own line and runs its own way, so it counts on the right.
bool RateCandidate(const ListGeometry& g, std::size_t c, std::int32_t bestCost, SideCounts& counts) {
    const CandidateLine line = LineOf(g.ends[c]);
    counts.cuts = line.dx != 0 && line.dy != 0 ? 1 : 0;
#if defined(__SSE2__)
    if (FitsLanes(line)) {
        const LaneInputs inputs = LaneInputsOf(g, line);
        return CountAgainst(g, line, bestCost, counts, [&](std::size_t at) { return ClassifyLanes(inputs, at); });
    }
#endif
    return CountAgainst(g, line, bestCost, counts, [&](std::size_t at) { return ClassifyExactly(g, line, at); });
}

// Candidates are handed out ten at a time, the spinner's period, so the
// glyph of candidate 0, 10, 20, ... is shown as its chunk is taken, in
// order, whichever thread takes it.
constexpr std::size_t kChunk = 10;
// Below this many segs a list is rated on the calling thread alone: the
// work would not pay for waking the others.
constexpr std::size_t kParallelFrom = 1024;

// One PickPartition call, shared by the threads that rate its candidates.
// Any accepted candidate's cost is a valid bound for giving others up, so
// the threads share the lowest one found; the winner is still the first
// candidate of the lowest cost, whatever the threads' timing.
struct Rating {
    const ListGeometry& geometry;
    int statusLength;
    std::mutex claimLock;
    std::size_t nextChunk = 0;
    int glyph = 0;
    std::atomic<std::int32_t> bestCost;

    Rating(const ListGeometry& listGeometry, int textLength, std::int32_t bound)
        : geometry(listGeometry), statusLength(textLength), bestCost(bound) {}
};

// The first candidate of the next chunk, or the list's length when none is
// left; turns the spinner for the chunk taken.
std::size_t ClaimChunk(Rating& rating) {
    const std::lock_guard<std::mutex> guard(rating.claimLock);
    const std::size_t first = rating.nextChunk * kChunk;
    if (first >= rating.geometry.ends.size()) return rating.geometry.ends.size();
    ++rating.nextChunk;
    if (StatusVisible()) {
        ShowSpinnerGlyph(rating.statusLength, kSpinnerGlyphs[rating.glyph]);
        rating.glyph = (rating.glyph + 1) % 4;
    }
    return first;
}

void LowerBestCost(Rating& rating, std::int32_t cost) {
    std::int32_t seen = rating.bestCost.load(std::memory_order_relaxed);
    while (cost < seen && !rating.bestCost.compare_exchange_weak(seen, cost, std::memory_order_relaxed)) {
    }
}

// Rates chunks until none is left. Each thread takes its chunks in
// ascending order, so its strict-less rule keeps the first of equals among
// its own candidates.
PartitionChoice RateChunks(Rating& rating) {
    PartitionChoice choice;
    const std::size_t count = rating.geometry.ends.size();
    for (std::size_t first = ClaimChunk(rating); first < count; first = ClaimChunk(rating)) {
        for (std::size_t i = first; i < std::min(count, first + kChunk); ++i) {
            // Every point lies on a zero-length seg's line, which an engine
            // takes to one side: the other child could never be reached.
            if (IsZeroLength(rating.geometry.ends[i])) continue;
            SideCounts counts;
            const std::int32_t bound = rating.bestCost.load(std::memory_order_relaxed);
            if (!RateCandidate(rating.geometry, i, bound, counts)) continue;
            if (counts.right > 0 && counts.left > 0 && counts.Cost() < choice.cost) {
                choice = {counts.Cost(), static_cast<std::int32_t>(i)};
                LowerBestCost(rating, choice.cost);
            }
        }
    }
    return choice;
}

PartitionChoice RateOnAllWorkers(Rating& rating) {
    std::vector<PartitionChoice> choices(static_cast<std::size_t>(WorkerCount()));
    std::atomic<std::size_t> nextSlot{0};
    RunOnAllWorkers([&] { choices[nextSlot++] = RateChunks(rating); });
    return FirstOfCheapest(choices);
}

}  // namespace

std::int16_t PickPartition(const SegList& list, int statusLength, std::int32_t bound) {
    const ListGeometry geometry = GatherGeometry(list);
    Rating rating(geometry, statusLength, bound);
    const bool parallel = geometry.ends.size() >= kParallelFrom && WorkerCount() > 1;
    const PartitionChoice best = parallel ? RateOnAllWorkers(rating) : RateChunks(rating);
    return static_cast<std::int16_t>(best.index);
}

PartitionChoice FirstOfCheapest(const std::vector<PartitionChoice>& choices) {
    PartitionChoice best;
    for (const PartitionChoice& choice : choices) {
        const bool cheaper = choice.cost < best.cost || (choice.cost == best.cost && choice.index < best.index);
        if (choice.index >= 0 && cheaper) best = choice;
    }
    return best;
}
