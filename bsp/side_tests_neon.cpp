#include "bsp/side_tests.h"

#ifdef KORVANE_NEON_VECTORS

#include <arm_neon.h>

#include "bsp/side_test_lanes.h"

namespace {

using NeonLanes = Int32Lanes<4>;

// Four lanes from `from`, which need not be aligned.
NeonLanes LoadNeon(const void* from) {
    NeonLanes lanes;
    __builtin_memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// x·dy - y·dx of four points, each an (x, y) pair of 16-bit values in one
// lane, taken apart by shifts that keep the signs. Both products and their
// difference fit 32 bits, as in the x86 paths' multiply-add.
[[gnu::always_inline]] inline NeonLanes SideValues(NeonLanes points, const NeonLanes& dx,
                                                   const NeonLanes& dy) {
    const NeonLanes x = (points << 16) >> 16;
    const NeonLanes y = points >> 16;
    return x * dy - y * dx;
}

// Four segs at a time in NEON's 128-bit registers, written with the
// compiler's vector operators. Each lane of four groups in a row gets its
// own bit of sixteen, so one sum across the lanes gathers them.
template <bool kOnLinedefs>
BlockSides ClassifyNeon(const ListGeometry& g, const CandidateLine& line, std::size_t first) {
    constexpr std::size_t kGroups = 4;
    const NeonLanes dx = NeonLanes{} + line.dx;
    const NeonLanes dy = NeonLanes{} + line.dy;
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t lane = 0; lane < LanesUsed(g, first, 4 * kGroups); lane += 4 * kGroups) {
        NeonLanes right{}, crossing{};
#pragma GCC unroll 4
        for (std::size_t group = 0; group < kGroups; ++group) {
            const std::size_t at = first + lane + 4 * group;
            NeonLanes groupRight, groupCrossing;
            CombineSides(SideValues(LoadNeon(&g.starts[2 * at]), dx, dy),
                         SideValues(LoadNeon(&g.finishes[2 * at]), dx, dy),
                         LoadNeon(&g.direction[at]), line, groupRight, groupCrossing);
            if constexpr (kOnLinedefs) {
                KeepOnLinedefs(SideValues(LoadNeon(&g.linedefStarts[2 * at]), dx, dy),
                               SideValues(LoadNeon(&g.linedefFinishes[2 * at]), dx, dy),
                               LoadNeon(&g.wayDirection[at]), line, groupRight, groupCrossing);
            }
            const NeonLanes weights = NeonLanes{1, 2, 4, 8} << static_cast<std::int32_t>(4 * group);
            right |= groupRight & weights;
            crossing |= groupCrossing & weights;
        }
        // The lanes' bits are disjoint, so their sum is their union.
        const auto sum = [](const NeonLanes& v) {
            return static_cast<std::uint64_t>(vaddvq_u32(reinterpret_cast<uint32x4_t>(v)));
        };
        rightBits |= sum(right) << lane;
        crossingBits |= sum(crossing) << lane;
    }
    return WithinList(g, first, rightBits, crossingBits);
}

}  // namespace

ClassifyBlock NeonClassifier(bool onLinedefs) {
    return onLinedefs ? ClassifyNeon<true> : ClassifyNeon<false>;
}

#endif
