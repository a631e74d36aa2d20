#include "bsp/partition.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "bsp/list_geometry.h"
#include "bsp/partition_rating.h"
#include "bsp/seg_splitting.h"
#include "core/worker_pool.h"

namespace {

constexpr char kSpinnerGlyphs[] = "|/-\\";

// Candidates are handed out ten at a time, the spinner's period, so the
// glyph of candidate 0, 10, 20, ... is shown as its chunk is taken, in
// order, whichever thread takes it.
constexpr std::size_t kChunk = 10;
// Below this many segs a list is rated on the calling thread alone: the
// work would not pay for waking the others. With the side counts first,
// 2,048 was never slower than 1,024 on freedoom2's levels and the grids.
constexpr std::size_t kParallelFrom = 2048;

std::size_t TakeChunk(Rating& rating) {
    const std::size_t first = rating.nextChunk.load(std::memory_order_relaxed) * kChunk;
    if (first >= rating.geometry.count) return rating.geometry.count;
    rating.nextChunk.fetch_add(1, std::memory_order_relaxed);
    rating.build.report.Spinner(rating.statusLength, kSpinnerGlyphs[rating.glyph]);
    rating.glyph = (rating.glyph + 1) % 4;
    return first;
}

// The first candidate of the next chunk, or the list's length when none is
// left; turns the spinner for the chunk taken.
std::size_t ClaimChunk(Rating& rating) {
    // Without a spinner to turn in order, a chunk is claimed with one
    // atomic step: threads waiting on a lock would sleep and wake.
    if (!rating.build.report.ShowsStatus()) {
        const std::size_t first = rating.nextChunk.fetch_add(1, std::memory_order_relaxed) * kChunk;
        return std::min(first, rating.geometry.count);
    }
    if (!rating.shared) return TakeChunk(rating);
    const std::lock_guard<std::mutex> guard(rating.claimLock);
    return TakeChunk(rating);
}

void LowerBest(Rating& rating, RatingKey key) {
    RatingKey seen = rating.best.load(std::memory_order_relaxed);
    while (key < seen && !rating.best.compare_exchange_weak(seen, key, std::memory_order_relaxed)) {
    }
}

// Rates chunks until none is left.
void RateChunks(Rating& rating) {
    SideTally tally(rating.geometry);
    const std::size_t count = rating.geometry.count;
    for (std::size_t first = ClaimChunk(rating); first < count; first = ClaimChunk(rating)) {
        for (std::size_t c = first; c < std::min(count, first + kChunk); ++c) {
            // Every point lies on a zero-length line, which an engine takes
            // to one side: the other child could never be reached. A seg of
            // no length whose line is its linedef's is rated by that line.
            if (IsZeroLength(rating.geometry.lines[c])) continue;
            LowerBest(rating, RateCandidate(rating, c, tally));
        }
    }
}

}  // namespace

std::int32_t PickPartition(TreeBuild& build, const SegList& list, int statusLength,
                           std::optional<PartitionChoice> accepted) {
    const PartitionChoice none{build.rules.partitionCostBound, 0};
    if (!build.ratingGeometry) build.ratingGeometry.reset(new ListGeometry);
    ListGeometry& geometry = *build.ratingGeometry;
    GatherGeometry(build, list, geometry);
    const bool parallel = geometry.count >= kParallelFrom && build.team && build.team->Count() > 1;
    Rating rating(build, geometry, statusLength, parallel, accepted.value_or(none));
    if (parallel) {
        build.team->RunOnAll([&] { RateChunks(rating); });
    } else {
        RateChunks(rating);
    }
    const RatingKey best = rating.best.load();
    return best < KeyOf(none.cost, 0) ? IndexOf(best) : std::int32_t{-1};
}

void TurnSpinnerAsRated(TreeBuild& build, const SegList& list, int statusLength) {
    if (!build.report.ShowsStatus()) return;
    for (std::int32_t first = 0, glyph = 0; first < list.Count();
         first += kChunk, glyph = (glyph + 1) % 4)
        build.report.Spinner(statusLength, kSpinnerGlyphs[glyph]);
}
