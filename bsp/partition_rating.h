// Rating one candidate of a list as a partition line: its cost, and the
// bounds that give it up once it cannot win.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "bsp/list_geometry.h"
#include "bsp/partition.h"
#include "bsp/side_tests.h"
#include "bsp/tree_build.h"

// A candidate's place in the order of choice: the lower cost first, and of
// equal costs the lower index. The best key so far bounds every other
// candidate, whichever thread rates it, without changing the winner.
using RatingKey = std::int64_t;
inline constexpr RatingKey kRejected = std::numeric_limits<RatingKey>::max();

inline RatingKey KeyOf(std::int32_t cost, std::size_t index) {
    return (static_cast<RatingKey>(cost) << 32) | static_cast<RatingKey>(index);
}

// The index of the candidate a key stands for.
inline std::int32_t IndexOf(RatingKey key) { return static_cast<std::int32_t>(key & 0xFFFFFFFF); }

// The cost of a candidate of `diagonal` cost that cuts `cuts` segs and has
// `right` and `left` on its sides besides the cut pieces. It never falls as
// the counts grow, so the counts so far bound it from below.
inline std::int32_t CostOf(const BuildRules& rules, std::int32_t diagonal, std::int32_t cuts,
                           std::int32_t right, std::int32_t left) {
    return diagonal + rules.cutCost * cuts + std::max(right, left) + cuts;
}

// One PickPartition call, shared by the threads that rate its candidates.
struct Rating {
    const TreeBuild& build;
    const ListGeometry& geometry;
    ClassifyBlock lanes, exact;
    int statusLength;
    bool shared;
    std::mutex claimLock;
    std::atomic<std::size_t> nextChunk{0};
    int glyph = 0;
    std::atomic<RatingKey> best;

    Rating(const TreeBuild& treeBuild, const ListGeometry& listGeometry, int textLength,
           bool onSeveralThreads, PartitionChoice accepted)
        : build(treeBuild),
          geometry(listGeometry),
          lanes(LaneClassifier(listGeometry.onLinedefs)),
          exact(ExactClassifier(listGeometry.onLinedefs)),
          statusLength(textLength),
          shared(onSeveralThreads),
          best(KeyOf(accepted.cost, static_cast<std::size_t>(accepted.index))) {}

    // True when a candidate whose cost is at least `cost` cannot win.
    bool Beaten(std::int32_t cost, std::size_t index) const {
        return KeyOf(cost, index) > best.load(std::memory_order_relaxed);
    }
};

// The segs of a block that cross a candidate's line, one bit per seg.
struct CrossedBlock {
    std::uint32_t block;
    std::uint64_t segs;
};

// What the side tests found for the candidate rated last on a thread.
struct SideTally {
    std::size_t candidate = 0;
    bool counted = false;
    bool beaten = false;
    std::int32_t right = 0, left = 0;
    // The blocks with segs that cross the line; no other seg crosses it.
    std::vector<CrossedBlock> crossed;
    // The boxes of one level of a placed list that no box above settled,
    // to be tested, and those of the next level down; room for every block
    // and one box's kBoxArity more.
    std::vector<std::uint32_t> open, below;

    explicit SideTally(const ListGeometry& g)
        : open(Blocks(g) + kBoxArity), below(Blocks(g) + kBoxArity) {
        crossed.reserve(Blocks(g));
    }

  private:
    static std::size_t Blocks(const ListGeometry& g) { return (g.count + kBlock - 1) / kBlock; }
};

// Rates candidate `c` and returns its key, or kRejected once it cannot win
// or when nothing lies on its left; `tally` is the thread's own.
RatingKey RateCandidate(const Rating& rating, std::size_t c, SideTally& tally);
