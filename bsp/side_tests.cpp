#include "bsp/side_tests.h"

#include <vector>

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
template <bool kOnLinedefs>
BlockSides ClassifyPortably(const ListGeometry& g, const CandidateLine& line, std::size_t first) {
    using Wide = std::int32_t;
    const auto dx = static_cast<Wide>(line.dx);
    const auto dy = static_cast<Wide>(line.dy);
    const auto offset = static_cast<Wide>(line.offset);
    const auto sideValue = [&](const std::vector<std::int16_t>& column, std::size_t at) {
        return column[2 * at] * dy - column[2 * at + 1] * dx;
    };
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t lane = 0; lane < LanesUsed(g, first, 1); ++lane) {
        const std::size_t at = first + lane;
        const Wide a = sideValue(g.starts, at);
        const Wide b = sideValue(g.finishes, at);
        const unsigned sameWay = g.direction[at] == line.direction;
        const unsigned startRight = a > offset, startLeft = a < offset, startOn = a == offset;
        const unsigned endRight = b > offset, endLeft = b < offset, endOn = b == offset;
        unsigned right = (startRight & (endLeft ^ 1u)) | (startOn & (endRight | (endOn & sameWay)));
        unsigned crossing = (startRight & endLeft) | (startLeft & endRight);
        if constexpr (kOnLinedefs) {
            const unsigned onLine =
                static_cast<unsigned>(sideValue(g.linedefStarts, at) == offset) &
                static_cast<unsigned>(sideValue(g.linedefFinishes, at) == offset);
            const unsigned linedefSameWay = g.wayDirection[at] == line.direction;
            right = (right & (onLine ^ 1u)) | (onLine & linedefSameWay);
            crossing &= onLine ^ 1u;
        }
        rightBits |= static_cast<std::uint64_t>(right) << lane;
        crossingBits |= static_cast<std::uint64_t>(crossing) << lane;
    }
    return WithinList(g, first, rightBits, crossingBits);
}

// A candidate longer than the lanes hold, rare and mostly too long for a
// node anyway, is tested seg by seg with the division's own side rule, so
// the rating and the division can never place a seg differently.
template <bool kOnLinedefs>
BlockSides ClassifyExactly(const ListGeometry& g, const CandidateLine& line, std::size_t first) {
    const DividingLine divider{line.x, line.y, line.dx, line.dy};
    std::uint64_t rightBits = 0;
    std::uint64_t crossingBits = 0;
    for (std::size_t at = first; at < std::min(g.count, first + kBlock); ++at) {
        SideProducts sides = SidesOf(divider, g.tested[at]);
        const SegEnds* way = &g.tested[at];
        if (kOnLinedefs && LinedefOnLine(divider, g.testedLinedefs[at])) {
            sides = {0, 0};
            way = &g.testedWays[at];
        }
        const std::uint64_t bit = std::uint64_t{1} << (at - first);
        if (Crosses(sides)) {
            crossingBits |= bit;
        } else if (GoesRight(divider, *way, sides)) {
            rightBits |= bit;
        }
    }
    return WithinList(g, first, rightBits, crossingBits);
}

template <bool kOnLinedefs>
ClassifyBlock ClassifierOf(SideTestPath path) {
    switch (path) {
#ifdef KORVANE_X86_VECTORS
        case SideTestPath::kSse2:
            return Sse2Classifier(kOnLinedefs);
        case SideTestPath::kAvx2:
            return Avx2Classifier(kOnLinedefs);
#endif
#ifdef KORVANE_NEON_VECTORS
        case SideTestPath::kNeon:
            return NeonClassifier(kOnLinedefs);
#endif
        default:
            return ClassifyPortably<kOnLinedefs>;
    }
}

// The path of the side test: the widest this processor has, unless a test
// or benchmark asks for another.
SideTestPath& ChosenPath() {
    static SideTestPath chosen = AvailableSideTestPaths().back();
    return chosen;
}

}  // namespace

ClassifyBlock LaneClassifier(bool onLinedefs) {
    return onLinedefs ? ClassifierOf<true>(ChosenPath()) : ClassifierOf<false>(ChosenPath());
}

ClassifyBlock ExactClassifier(bool onLinedefs) {
    return onLinedefs ? ClassifyExactly<true> : ClassifyExactly<false>;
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

void UseSideTestPath(SideTestPath path) { ChosenPath() = path; }
