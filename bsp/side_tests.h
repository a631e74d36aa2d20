// Which side of a candidate line each seg of a block lies on, by the
// portable code or by the processor's vector units.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bsp/list_geometry.h"
#include "bsp/seg_splitting.h"

#if defined(__x86_64__) || defined(__i386__)
#define KORVANE_X86_VECTORS 1
#elif defined(__aarch64__)
// Every aarch64 processor has NEON, so its path needs no test at run time.
#define KORVANE_NEON_VECTORS 1
#endif

// The side test of a point against a candidate line through (x1, y1) with
// direction (dx, dy) compares px·dy - py·dx with x1·dy - y1·dx. For a
// candidate whose dx and dy lie within ±32767 both sides fit 32 bits
// exactly, so the vector units' multiply-add of 16-bit pairs tests several
// segs at once. Longer candidates, rare and mostly too long for a node
// anyway, take the portable path, which computes with 64 bits.
constexpr std::int32_t kLongestLaneLine = 32767;

struct CandidateLine {
    std::int32_t x, y, dx, dy, direction;
    // x1·dy - y1·dx, the right-hand side of every side test.
    std::int64_t offset;
};

inline CandidateLine LineOf(const SegEnds& ends) {
    const std::int32_t dx = ends.xe - ends.xs;
    const std::int32_t dy = ends.ye - ends.ys;
    const std::int64_t offset =
        static_cast<std::int64_t>(ends.xs) * dy - static_cast<std::int64_t>(ends.ys) * dx;
    return {ends.xs, ends.ys, dx, dy, DirectionCode(dx > 0, dy > 0), offset};
}

inline bool FitsLanes(const CandidateLine& line) {
    return std::abs(line.dx) <= kLongestLaneLine && std::abs(line.dy) <= kLongestLaneLine;
}

// Which segs of a block count on the right and which cross the line, one
// bit per seg. A seg counts on the right when its start lies on the right
// (and its end not on the left), when its start lies on the line and its
// end on the right, or when it lies on the line running the candidate's
// way; a seg whose ends lie strictly on opposite sides crosses the line;
// every other seg counts on the left.
struct BlockSides {
    std::uint64_t right, crossing;
    std::int32_t rightCount, crossingCount;
};

// Drops the padding lanes past the end of the list and counts the bits.
// Inlined into each path, so that each counts with the instructions its
// processor has.
[[gnu::always_inline]] inline BlockSides WithinList(const ListGeometry& g, std::size_t first,
                                                    std::uint64_t right, std::uint64_t crossing) {
    const std::size_t inBlock = std::min(g.count - first, kBlock);
    const std::uint64_t inList =
        inBlock == kBlock ? ~std::uint64_t{0} : (std::uint64_t{1} << inBlock) - 1;
    right &= inList;
    crossing &= inList;
    return {right, crossing, std::popcount(right), std::popcount(crossing)};
}

using ClassifyBlock = BlockSides (*)(const ListGeometry&, const CandidateLine&, std::size_t first);

// How many lanes of the block at `first` hold segs of the list, rounded up
// to a whole number of `step`: the last block of a list, and the only block
// of the many short lists near the leaves, is tested no further.
[[gnu::always_inline]] inline std::size_t LanesUsed(const ListGeometry& g, std::size_t first,
                                                    std::size_t step) {
    return std::min(kBlock, (g.count - first + step - 1) / step * step);
}

// Each path comes in two forms: for rules that take linedef lines
// (`kOnLinedefs`), a seg whose linedef lies on the candidate's line counts
// as lying on it, by its linedef's way.
#ifdef KORVANE_X86_VECTORS
// Four segs at a time, and eight where the processor has AVX2 and popcount
// (bsp/side_tests_x86.cpp).
ClassifyBlock Sse2Classifier(bool onLinedefs);
ClassifyBlock Avx2Classifier(bool onLinedefs);
#endif
#ifdef KORVANE_NEON_VECTORS
// Four segs at a time in NEON's registers (bsp/side_tests_neon.cpp).
ClassifyBlock NeonClassifier(bool onLinedefs);
#endif

// The side test for candidates that fit the lanes: the widest path this
// processor has, unless a test or benchmark asks for another.
ClassifyBlock LaneClassifier(bool onLinedefs);

// The side test for a candidate longer than the lanes hold, seg by seg
// with the division's own side rule.
ClassifyBlock ExactClassifier(bool onLinedefs);
