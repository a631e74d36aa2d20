/*
 * Classifies a block of segs against one candidate line with x86 vector instructions, giving a bit
 * mask of the segs on the right and one of those crossing. The line's direction is packed once
 * into multipliers, a multiply-add per lane yields each end's side value, and the shared lane
 * rules turn these into all-ones or all-zero lanes. A movemask squeezes those into bits, which
 * gather in 64-bit words until WithinList trims them. The candidate must pass FitsLanes, and the
 * processor must have the chosen path's instructions, because the target attributes emit them
 * without a check.
 */
#include "bsp/side_tests.h"

#ifdef KORVANE_X86_VECTORS

#include <immintrin.h>

#include <vector>

#include "bsp/side_test_lanes.h"

namespace {

// (dy, -dx) as one 16-bit pair, the multipliers of every lane.
int LanePair(const CandidateLine& line) {
    // Going through uint16_t stops a negative dy from filling the upper half with sign bits. With
    // dx = 3 and dy = -2 the pair is (-2, -3), so the point (5, 7) gives 5·(-2) + 7·(-3) = -31,
    // which is x·dy - y·dx.
    return static_cast<int>(
        static_cast<std::uint32_t>(static_cast<std::uint16_t>(line.dy)) |
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(-line.dx)) << 16));
}

[[gnu::target("sse2")]] inline __m128i Load128(const void* from) {
    return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

[[gnu::target("avx2")]] inline __m256i Load256(const void* from) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(from));
}

// x·dy - y·dx of the points of `column` from lane `at` on, four at a time
// and eight.
[[gnu::target("sse2")]] inline Int32Lanes<4> SideValues128(const std::vector<std::int16_t>& column,
                                                           std::size_t at, __m128i multipliers) {
    // Each point takes two column entries, x then y, hence 2 * at. The sum cannot overflow: at
    // most 2 · 32768 · 32767 = 2147418112, just under 2^31.
    return reinterpret_cast<Int32Lanes<4>>(_mm_madd_epi16(Load128(&column[2 * at]), multipliers));
}

[[gnu::target("avx2")]] inline Int32Lanes<8> SideValues256(const std::vector<std::int16_t>& column,
                                                           std::size_t at, __m256i multipliers) {
    return reinterpret_cast<Int32Lanes<8>>(
        _mm256_madd_epi16(Load256(&column[2 * at]), multipliers));
}

// Four segs at a time: x·dy - y·dx of each end is one multiply-add of a
// 16-bit pair.
template <bool kOnLinedefs>
[[gnu::target("sse2")]] BlockSides ClassifySse2(const ListGeometry& g, const CandidateLine& line,
                                                std::size_t first) {
    using Lanes = Int32Lanes<4>;
    const __m128i multipliers = _mm_set1_epi32(LanePair(line));
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    // Whole groups are loaded, so five remaining segs read eight lanes and the columns must extend
    // that far; WithinList later clears the surplus bits.
    for (std::size_t lane = 0; lane < LanesUsed(g, first, 4); lane += 4) {
        const std::size_t at = first + lane;
        Lanes right, crossing;
        CombineSides(SideValues128(g.starts, at, multipliers),
                     SideValues128(g.finishes, at, multipliers),
                     reinterpret_cast<Lanes>(Load128(&g.direction[at])), line, right, crossing);
        // This must follow CombineSides, whose results it overrides for segs whose linedef lies on
        // the line.
        if constexpr (kOnLinedefs) {
            KeepOnLinedefs(SideValues128(g.linedefStarts, at, multipliers),
                           SideValues128(g.linedefFinishes, at, multipliers),
                           reinterpret_cast<Lanes>(Load128(&g.wayDirection[at])), line, right,
                           crossing);
        }
        // Movemask takes each lane's top bit: lanes {-1, 0, 0, -1} give 9, which at lane 4 lands
        // as 0x90.
        rightBits |= static_cast<std::uint64_t>(_mm_movemask_ps(reinterpret_cast<__m128>(right)))
                     << lane;
        crossingBits |=
            static_cast<std::uint64_t>(_mm_movemask_ps(reinterpret_cast<__m128>(crossing))) << lane;
    }
    return WithinList(g, first, rightBits, crossingBits);
}

// Eight at a time, where the processor has AVX2, with the bits counted by
// its popcount instruction.
template <bool kOnLinedefs>
[[gnu::target("avx2,popcnt")]] BlockSides ClassifyAvx2(const ListGeometry& g,
                                                       const CandidateLine& line,
                                                       std::size_t first) {
    using Lanes = Int32Lanes<8>;
    const __m256i multipliers = _mm256_set1_epi32(LanePair(line));
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t lane = 0; lane < LanesUsed(g, first, 8); lane += 8) {
        const std::size_t at = first + lane;
        Lanes right, crossing;
        CombineSides(SideValues256(g.starts, at, multipliers),
                     SideValues256(g.finishes, at, multipliers),
                     reinterpret_cast<Lanes>(Load256(&g.direction[at])), line, right, crossing);
        if constexpr (kOnLinedefs) {
            KeepOnLinedefs(SideValues256(g.linedefStarts, at, multipliers),
                           SideValues256(g.linedefFinishes, at, multipliers),
                           reinterpret_cast<Lanes>(Load256(&g.wayDirection[at])), line, right,
                           crossing);
        }
        const int rightMask = _mm256_movemask_ps(reinterpret_cast<__m256>(right));
        // The mask is widened before shifting, as an int has no room for lanes past 31.
        rightBits |= static_cast<std::uint64_t>(rightMask) << lane;
        crossingBits |=
            static_cast<std::uint64_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(crossing)))
            << lane;
    }
    return WithinList(g, first, rightBits, crossingBits);
}

}  // namespace

ClassifyBlock Sse2Classifier(bool onLinedefs) {
    return onLinedefs ? ClassifySse2<true> : ClassifySse2<false>;
}

// The returned function needs both AVX2 and popcnt, so check for both before calling it.
ClassifyBlock Avx2Classifier(bool onLinedefs) {
    return onLinedefs ? ClassifyAvx2<true> : ClassifyAvx2<false>;
}

#endif
