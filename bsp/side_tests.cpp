#include "bsp/side_tests.h"

#include "bsp/partition.h"
#include "bsp/side_rule.h"

#ifdef KORVANE_X86_VECTORS
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
// The C library's own record of the processor's features, filled as the
// program starts: asking it costs nothing, where the compiler's
// __builtin_cpu_supports runs a start-up routine of its own that asks the
// processor again, which on a virtual machine takes tens of microseconds.
// (clang reads the header's C type _Bool as no type in C++.)
#include <sys/platform/x86.h>
#define KORVANE_PROCESSOR_HAS(feature) CPU_FEATURE_ACTIVE(feature)
#else
#define KORVANE_PROCESSOR_HAS(feature) __builtin_cpu_supports(KORVANE_FEATURE_NAME_##feature)
#define KORVANE_FEATURE_NAME_SSE2 "sse2"
#define KORVANE_FEATURE_NAME_AVX2 "avx2"
#define KORVANE_FEATURE_NAME_POPCNT "popcnt"
#endif
#endif

namespace {

// The portable test of a candidate that fits the lanes: 32 bits suffice
// and let the compiler use whatever vector unit the processor has. The bit
// operations keep it free of branches.
BlockSides ClassifyPortably(const ListGeometry& g, const CandidateLine& line, std::size_t first) {
    using Wide = std::int32_t;
    const auto dx = static_cast<Wide>(line.dx);
    const auto dy = static_cast<Wide>(line.dy);
    const auto offset = static_cast<Wide>(line.offset);
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t lane = 0; lane < LanesUsed(g, first, 1); ++lane) {
        const std::size_t at = first + lane;
        const Wide a = g.starts[2 * at] * dy - g.starts[2 * at + 1] * dx;
        const Wide b = g.finishes[2 * at] * dy - g.finishes[2 * at + 1] * dx;
        const unsigned sameWay = g.direction[at] == line.direction;
        const unsigned startRight = a > offset, startLeft = a < offset, startOn = a == offset;
        const unsigned endRight = b > offset, endLeft = b < offset, endOn = b == offset;
        const unsigned right =
            (startRight & (endLeft ^ 1u)) | (startOn & (endRight | (endOn & sameWay)));
        const unsigned crossing = (startRight & endLeft) | (startLeft & endRight);
        rightBits |= static_cast<std::uint64_t>(right) << lane;
        crossingBits |= static_cast<std::uint64_t>(crossing) << lane;
    }
    return WithinList(g, first, rightBits, crossingBits);
}

ClassifyBlock ClassifierOf(SideTestPath path) {
    switch (path) {
#ifdef KORVANE_X86_VECTORS
        case SideTestPath::kSse2:
            return ClassifySse2;
        case SideTestPath::kAvx2:
            return ClassifyAvx2;
#endif
#ifdef KORVANE_NEON_VECTORS
        case SideTestPath::kNeon:
            return ClassifyNeon;
#endif
        default:
            return ClassifyPortably;
    }
}

}  // namespace

// A candidate longer than the lanes hold, rare and mostly too long for a
// node anyway, is tested seg by seg with the division's own side rule, so
// the rating and the division can never place a seg differently.
BlockSides ClassifyExactly(const ListGeometry& g, const CandidateLine& line, std::size_t first) {
    const DividingLine divider{line.x, line.y, line.dx, line.dy};
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t at = first; at < std::min(g.count, first + kBlock); ++at) {
        const SideProducts sides = SidesOf(divider, g.tested[at]);
        const std::uint64_t bit = std::uint64_t{1} << (at - first);
        if ((sides.start > 0 && sides.end < 0) || (sides.start < 0 && sides.end > 0)) {
            crossingBits |= bit;
        } else if (GoesRight(divider, g.tested[at], sides)) {
            rightBits |= bit;
        }
    }
    return WithinList(g, first, rightBits, crossingBits);
}

// The side test for candidates that fit the lanes: the widest this
// processor has, unless a test or benchmark asks for another.
ClassifyBlock& LaneClassifier() {
    static ClassifyBlock chosen = ClassifierOf(AvailableSideTestPaths().back());
    return chosen;
}

std::vector<SideTestPath> AvailableSideTestPaths() {
    std::vector<SideTestPath> paths{SideTestPath::kPortable};
#ifdef KORVANE_X86_VECTORS
    if (KORVANE_PROCESSOR_HAS(SSE2)) paths.push_back(SideTestPath::kSse2);
    if (KORVANE_PROCESSOR_HAS(AVX2) && KORVANE_PROCESSOR_HAS(POPCNT))
        paths.push_back(SideTestPath::kAvx2);
#endif
#ifdef KORVANE_NEON_VECTORS
    paths.push_back(SideTestPath::kNeon);
#endif
    return paths;
}

void UseSideTestPath(SideTestPath path) { LaneClassifier() = ClassifierOf(path); }
