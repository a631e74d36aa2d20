#include "bsp/side_tests.h"

#ifdef KORVANE_X86_VECTORS

#include <immintrin.h>

#include "bsp/side_test_lanes.h"

namespace {

// (dy, -dx) as one 16-bit pair, the multipliers of every lane.
int LanePair(const CandidateLine& line) {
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

}  // namespace

// 16-bit pair.
[[gnu::target("sse2")]] BlockSides ClassifySse2(const ListGeometry& g, const CandidateLine& line,
                                                std::size_t first) {
    using Lanes = Int32Lanes<4>;
    const __m128i multipliers = _mm_set1_epi32(LanePair(line));
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t lane = 0; lane < LanesUsed(g, first, 4); lane += 4) {
        const std::size_t at = first + lane;
        Lanes right, crossing;
        CombineSides(
            reinterpret_cast<Lanes>(_mm_madd_epi16(Load128(&g.starts[2 * at]), multipliers)),
            reinterpret_cast<Lanes>(_mm_madd_epi16(Load128(&g.finishes[2 * at]), multipliers)),
            reinterpret_cast<Lanes>(Load128(&g.direction[at])), line, right, crossing);
        rightBits |= static_cast<std::uint64_t>(_mm_movemask_ps(reinterpret_cast<__m128>(right)))
                     << lane;
        crossingBits |=
            static_cast<std::uint64_t>(_mm_movemask_ps(reinterpret_cast<__m128>(crossing))) << lane;
    }
    return WithinList(g, first, rightBits, crossingBits);
}

// Eight at a time, where the processor has AVX2, with the bits counted by
// its popcount instruction.
[[gnu::target("avx2,popcnt")]] BlockSides ClassifyAvx2(const ListGeometry& g,
                                                       const CandidateLine& line,
                                                       std::size_t first) {
    const __m256i multipliers = _mm256_set1_epi32(LanePair(line));
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t lane = 0; lane < LanesUsed(g, first, 8); lane += 8) {
        const __m256i* at = reinterpret_cast<const __m256i*>(&g.starts[2 * (first + lane)]);
        const __m256i* endAt = reinterpret_cast<const __m256i*>(&g.finishes[2 * (first + lane)]);
        Int32Lanes<8> right, crossing;
        CombineSides(
            reinterpret_cast<Int32Lanes<8>>(_mm256_madd_epi16(Load256(at), multipliers)),
            reinterpret_cast<Int32Lanes<8>>(_mm256_madd_epi16(Load256(endAt), multipliers)),
            reinterpret_cast<Int32Lanes<8>>(Load256(&g.direction[first + lane])), line, right,
            crossing);
        const int rightMask = _mm256_movemask_ps(reinterpret_cast<__m256>(right));
        rightBits |= static_cast<std::uint64_t>(rightMask) << lane;
        crossingBits |=
            static_cast<std::uint64_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(crossing)))
            << lane;
    }
    return WithinList(g, first, rightBits, crossingBits);
}

#endif
