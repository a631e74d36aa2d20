#include "bsp/partition.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "bsp/seg_splitting.h"
#include "bsp/side_rule.h"
#include "core/worker_pool.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVANE_X86_VECTORS 1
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
#elif defined(__aarch64__)
#include <arm_neon.h>
// Every aarch64 processor has NEON, so its path needs no test at run time.
#define KORVANE_NEON_VECTORS 1
#endif

namespace {

constexpr std::int32_t kCutCost = 8;
constexpr char kSpinnerGlyphs[] = "|/-\\";

// Segs are tested against a line in blocks of 64, one bit per seg in each
// of a block's masks.
constexpr std::size_t kBlock = 64;

// The side test of a point against a candidate line through (x1, y1) with
// direction (dx, dy) compares px·dy - py·dx with x1·dy - y1·dx. For a
// candidate whose dx and dy lie within ±32767 both sides fit 32 bits
// exactly, so the vector units' multiply-add of 16-bit pairs tests several
// segs at once. Longer candidates, rare and mostly too long for a node
// anyway, take the portable path, which computes with 64 bits.
constexpr std::int32_t kLongestLaneLine = 32767;

// The list's coordinates gathered once per call: each seg's start and end
// as (x, y) pairs of 16-bit values, and a direction code; equal codes mean
// two segs run the same way (both rise in x or both do not, and the same
// in y). The columns are padded to whole blocks with zeros, which the
// block masks drop. Each build keeps its own (TreeBuild).
}  // namespace

// The smallest box that holds every end of a block's segs.
struct BlockBox {
    std::int32_t lowestX, lowestY, highestX, highestY;
};

// A box that holds nothing: joined to any box, it gives that box.
constexpr BlockBox kNoBox{32767, 32767, -32768, -32768};

BlockBox Joined(const BlockBox& a, const BlockBox& b) {
    return {std::min(a.lowestX, b.lowestX), std::min(a.lowestY, b.lowestY),
            std::max(a.highestX, b.highestX), std::max(a.highestY, b.highestY)};
}

BlockBox BoxOfPoint(std::int32_t x, std::int32_t y) { return {x, y, x, y}; }

BlockBox BoxOfSeg(const SegEnds& e) {
    return Joined(BoxOfPoint(e.xs, e.ys), BoxOfPoint(e.xe, e.ye));
}

struct ListGeometry {
    std::size_t count = 0;
    bool hasPointSegs = false;
    // Each seg's ends in the list's order, in which the candidates are
    // rated.
    std::vector<SegEnds> ends;
    // The order in which the segs are tested against a candidate, in
    // blocks: for long lists near segs together (`tested` then points into
    // `placedEnds`, and each block has its box in `boxes`), otherwise the
    // list's own. The columns below and each block's bits follow it.
    const SegEnds* tested = nullptr;
    std::vector<SegEnds> placedEnds;
    std::vector<BlockBox> boxes;
    // The box of each group of kBlocksInGroup blocks, for lists long
    // enough to have several groups.
    std::vector<BlockBox> groupBoxes;
    std::vector<std::uint16_t> cells;
    std::vector<std::int16_t> starts, finishes;
    std::vector<std::int32_t> direction;
    // Each seg's lowest and highest x and y, each column sorted on its own.
    std::vector<std::int32_t> lowestX, highestX, lowestY, highestY;
    std::vector<std::int32_t> sortSpace;
};

void ListGeometryDeleter::operator()(ListGeometry* geometry) const { delete geometry; }

namespace {

// The extents are sorted for lists of this many segs or more of which at
// least a quarter are level or upright: for others the sorting would cost
// about what it saves. With the blocks' boxes counted first, 384 tested
// the fewest segs of 64, 128, 256, 384, 512 and 1,024.
constexpr std::size_t kExtentsFrom = 384;

// Sorts coordinates, which are 16-bit values, in two counting passes: by
// the low byte, then stably by the high byte with the sign bit flipped, so
// that negative values come first. A list's columns are short and their
// values few bits wide: this takes a fraction of a comparison sort.
void SortCoordinates(std::vector<std::int32_t>& values, std::vector<std::int32_t>& space) {
    std::array<std::uint32_t, 256> lowCounts{}, highCounts{};
    const auto low = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFu; };
    const auto high = [](std::int32_t v) {
        return ((static_cast<std::uint32_t>(v) >> 8) & 0xFFu) ^ 0x80u;
    };
    for (const std::int32_t v : values) {
        ++lowCounts[low(v)];
        ++highCounts[high(v)];
    }
    const auto startsOf = [](std::array<std::uint32_t, 256>& counts) {
        std::uint32_t start = 0;
        for (std::uint32_t& count : counts) start += std::exchange(count, start);
    };
    startsOf(lowCounts);
    startsOf(highCounts);
    space.resize(values.size());
    for (const std::int32_t v : values) space[lowCounts[low(v)]++] = v;
    for (const std::int32_t v : space) values[highCounts[high(v)]++] = v;
}

void SortExtents(ListGeometry& g) {
    for (auto* column : {&g.lowestX, &g.highestX, &g.lowestY, &g.highestY}) column->clear();
    if (g.count < kExtentsFrom) return;
    const auto levelOrUpright = std::count_if(g.ends.begin(), g.ends.end(), [](const SegEnds& e) {
        return (e.xs == e.xe) != (e.ys == e.ye);
    });
    if (4 * static_cast<std::size_t>(levelOrUpright) < g.count) return;
    // Room made at once: grown by doubling, the columns of the first,
    // longest list would touch twice the memory, and fresh memory is slow
    // to touch.
    for (auto* column : {&g.lowestX, &g.highestX, &g.lowestY, &g.highestY}) {
        column->reserve(g.count);
    }
    for (const SegEnds& e : g.ends) {
        g.lowestX.push_back(std::min(e.xs, e.xe));
        g.highestX.push_back(std::max(e.xs, e.xe));
        g.lowestY.push_back(std::min(e.ys, e.ye));
        g.highestY.push_back(std::max(e.ys, e.ye));
    }
    for (auto* column : {&g.lowestX, &g.highestX, &g.lowestY, &g.highestY})
        SortCoordinates(*column, g.sortSpace);
}

std::int32_t DirectionCode(bool risesX, bool risesY) { return (risesX ? 2 : 0) + (risesY ? 1 : 0); }

// Blocks of near segs are boxed in groups too, so that a line far from a
// group passes its blocks by in one test. Of groups of 2, 4, 8 and 16
// blocks, 16 tested the fewest segs on freedoom2's levels and the grids.
constexpr std::size_t kBlocksInGroup = 16;

// Lists of this many segs or more are tested in blocks of near segs, each
// block first as a whole against its box: on a 5,000-seg grid the box
// settles three blocks in four, on freedoom2's MAP01 three in five. For
// shorter lists the placing costs about what it saves.
constexpr std::size_t kPlacedFrom = 512;

// The bits of a 16-bit value spread to the even bits of a 32-bit one.
std::uint32_t SpreadBits(std::uint32_t v) {
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    return (v | (v << 1)) & 0x55555555u;
}

// The segs are placed by the cells of a grid of kCellsAcross by
// kCellsAcross laid over their middles, taken along a curve that keeps near
// cells near: the bits of a cell's column and row interleaved.
constexpr int kCellBits = 5;
constexpr std::int32_t kCellsAcross = 1 << kCellBits;

std::int32_t Middle(std::int32_t a, std::int32_t b) { return (a + b) >> 1; }

// How far a coordinate from the grid's edge is shifted to give its cell.
int CellShift(std::int32_t extent) {
    int shift = 0;
    while ((extent >> shift) >= kCellsAcross) ++shift;
    return shift;
}

// Puts the segs of a long list in the order of the cells their middles lie
// in, each cell's in the list's order, so that each block's segs lie near
// each other, and boxes each block. Any order gives the same counts: it
// only decides how many blocks a box settles.
void PlaceSegs(ListGeometry& g) {
    BlockBox middles = kNoBox;
    for (const SegEnds& e : g.ends) {
        middles = Joined(middles, BoxOfPoint(Middle(e.xs, e.xe), Middle(e.ys, e.ye)));
    }
    const int shiftX = CellShift(middles.highestX - middles.lowestX);
    const int shiftY = CellShift(middles.highestY - middles.lowestY);
    std::array<std::uint32_t, kCellsAcross * kCellsAcross> cellStarts{};
    g.cells.resize(g.count);
    for (std::size_t i = 0; i < g.count; ++i) {
        const SegEnds& e = g.ends[i];
        const auto column =
            static_cast<std::uint32_t>((Middle(e.xs, e.xe) - middles.lowestX) >> shiftX);
        const auto row =
            static_cast<std::uint32_t>((Middle(e.ys, e.ye) - middles.lowestY) >> shiftY);
        g.cells[i] = static_cast<std::uint16_t>(SpreadBits(column) | (SpreadBits(row) << 1));
        ++cellStarts[g.cells[i]];
    }
    std::uint32_t start = 0;
    for (std::uint32_t& cell : cellStarts) start += std::exchange(cell, start);
    g.placedEnds.resize(g.count);
    for (std::size_t i = 0; i < g.count; ++i) g.placedEnds[cellStarts[g.cells[i]]++] = g.ends[i];
    g.tested = g.placedEnds.data();
    g.boxes.clear();
    for (std::size_t first = 0; first < g.count; first += kBlock) {
        BlockBox box = kNoBox;
        for (std::size_t at = first; at < std::min(g.count, first + kBlock); ++at) {
            box = Joined(box, BoxOfSeg(g.placedEnds[at]));
        }
        g.boxes.push_back(box);
    }
    g.groupBoxes.clear();
    if (g.boxes.size() <= kBlocksInGroup) return;
    for (std::size_t first = 0; first < g.boxes.size(); first += kBlocksInGroup) {
        BlockBox group = kNoBox;
        for (std::size_t b = first; b < std::min(g.boxes.size(), first + kBlocksInGroup); ++b) {
            group = Joined(group, g.boxes[b]);
        }
        g.groupBoxes.push_back(group);
    }
}

// Fills `g` for `list`, whose ends are in `vertexes`, reusing its storage
// from earlier lists.
void GatherGeometry(const VertexArray& vertexes, const SegList& list, ListGeometry& g) {
    g.count = static_cast<std::size_t>(list.Count());
    const std::size_t padded = (g.count + kBlock - 1) / kBlock * kBlock;
    g.ends.resize(g.count);
    g.starts.assign(2 * padded, 0);
    g.finishes.assign(2 * padded, 0);
    g.direction.assign(padded, 0);
    g.hasPointSegs = false;
    for (std::size_t i = 0; i < g.count; ++i) {
        const SegEnds e = KnownEndsOf(vertexes, list.elements[i]);
        g.ends[i] = e;
        g.hasPointSegs = g.hasPointSegs || (e.xs == e.xe && e.ys == e.ye);
    }
    g.tested = g.ends.data();
    g.boxes.clear();
    g.groupBoxes.clear();
    if (g.count >= kPlacedFrom) PlaceSegs(g);
    for (std::size_t at = 0; at < g.count; ++at) {
        const SegEnds& e = g.tested[at];
        g.starts[2 * at] = static_cast<std::int16_t>(e.xs);
        g.starts[2 * at + 1] = static_cast<std::int16_t>(e.ys);
        g.finishes[2 * at] = static_cast<std::int16_t>(e.xe);
        g.finishes[2 * at + 1] = static_cast<std::int16_t>(e.ye);
        g.direction[at] = DirectionCode(e.xe > e.xs, e.ye > e.ys);
    }
    SortExtents(g);
}

struct CandidateLine {
    std::int32_t x, y, dx, dy, direction;
    // x1·dy - y1·dx, the right-hand side of every side test.
    std::int64_t offset;
};

CandidateLine LineOf(const SegEnds& ends) {
    const std::int32_t dx = ends.xe - ends.xs;
    const std::int32_t dy = ends.ye - ends.ys;
    const std::int64_t offset =
        static_cast<std::int64_t>(ends.xs) * dy - static_cast<std::int64_t>(ends.ys) * dx;
    return {ends.xs, ends.ys, dx, dy, DirectionCode(dx > 0, dy > 0), offset};
}

bool FitsLanes(const CandidateLine& line) {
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

#if defined(KORVANE_X86_VECTORS) || defined(KORVANE_NEON_VECTORS)

// The lanes as 32-bit integers, compared and combined with the compiler's
// own vector operators, which each path below turns into its instructions.
template <std::size_t Count>
using Int32Lanes [[gnu::vector_size(4 * Count)]] = std::int32_t;

// Which lanes count on the right and which cross the line, from each end's
// side-test value and whether the seg runs the candidate's way. An end that
// lies neither on the right nor on the line lies on the left; a seg crosses
// when neither end lies on the line and exactly one lies on the right.
template <typename Lanes>
[[gnu::always_inline]] inline void CombineSides(const Lanes& start, const Lanes& end,
                                                const Lanes& direction, const CandidateLine& line,
                                                Lanes& right, Lanes& crossing) {
    const Lanes offset = Lanes{} + static_cast<std::int32_t>(line.offset);
    const Lanes sameWay = direction == line.direction;
    const Lanes startRight = start > offset;
    const Lanes startOn = start == offset;
    const Lanes endRight = end > offset;
    const Lanes endOn = end == offset;
    right = (startRight & (endRight | endOn)) | (startOn & (endRight | (endOn & sameWay)));
    crossing = (startRight ^ endRight) & ~(startOn | endOn);
}

#endif

#ifdef KORVANE_X86_VECTORS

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

// Four segs at a time: x·dy - y·dx of each end is one multiply-add of a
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

#ifdef KORVANE_NEON_VECTORS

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

#endif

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

// The side test for candidates that fit the lanes: the widest this
// processor has, unless a test or benchmark asks for another.
ClassifyBlock& LaneClassifier() {
    static ClassifyBlock chosen = ClassifierOf(AvailableSideTestPaths().back());
    return chosen;
}

// A candidate's place in the order of choice: the lower cost first, and of
// equal costs the lower index. The best key so far bounds every other
// candidate, whichever thread rates it, without changing the winner.
using RatingKey = std::int64_t;
constexpr RatingKey kNoChoice = static_cast<RatingKey>(kNoPartitionCost) << 16;
constexpr RatingKey kRejected = static_cast<RatingKey>(1) << 62;

RatingKey KeyOf(std::int32_t cost, std::size_t index) {
    return (static_cast<RatingKey>(cost) << 16) | static_cast<RatingKey>(index);
}

std::int32_t CostOf(std::int32_t diagonal, std::int32_t cuts, std::int32_t right,
                    std::int32_t left) {
    return diagonal + kCutCost * cuts + std::max(right, left) + cuts;
}

// One PickPartition call, shared by the threads that rate its candidates.
struct Rating {
    const TreeBuild& build;
    const ListGeometry& geometry;
    ClassifyBlock lanes;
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
          lanes(LaneClassifier()),
          statusLength(textLength),
          shared(onSeveralThreads),
          best(KeyOf(accepted.cost, static_cast<std::size_t>(accepted.index))) {}

    // True when a candidate whose cost is at least `cost` cannot win.
    bool Beaten(std::int32_t cost, std::size_t index) const {
        return KeyOf(cost, index) > best.load(std::memory_order_relaxed);
    }
};

// The blocks of the longest list any limits allow.
constexpr std::size_t kMostBlocks = (std::max(SegList::kLimit, kFormatLimit) + kBlock - 1) / kBlock;

// What the side tests found for the candidate rated last on a thread.
struct SideTally {
    std::size_t candidate = 0;
    bool counted = false;
    bool beaten = false;
    std::int32_t right = 0, left = 0;
    // The segs that cross the line, a mask per block of the longest list
    // any limits allow.
    std::array<std::uint64_t, kMostBlocks> crossings;
};

// The blocks of a placed list that no box settled, to be tested.
using MixedBlocks = std::array<std::uint16_t, kMostBlocks>;

// How many values of the sorted `column` come `before` the place sought
// (all those for which it holds come first). Each step of the search halves
// the range with a conditional move instead of a branch, which on sorted
// data a processor would guess wrong half of the time.
template <typename Before>
std::size_t CountBefore(const std::vector<std::int32_t>& column, Before before) {
    if (column.empty()) return 0;
    const std::int32_t* first = column.data();
    std::size_t length = column.size();
    while (length > 1) {
        const std::size_t half = length / 2;
        first = before(first[half]) ? first + half : first;
        length -= half;
    }
    return static_cast<std::size_t>(first - column.data()) + (before(*first) ? 1 : 0);
}

// The segs wholly on each side of a level or upright candidate, from the
// sorted extents: a seg whose every y lies below a line running +x lies on
// its right, one wholly above on its left, and the same across x for an
// upright line. They count on those sides whatever the other segs do, so
// their larger number bounds the candidate's cost from below before a
// single seg is tested; many lines far from the middle of the list end
// here. Returns 0 for a diagonal line, for a seg of no length (whose
// "line" places every seg by its direction), or without the extents.
std::int32_t WhollyOnOneSide(const ListGeometry& g, const SegEnds& ends,
                             const CandidateLine& line) {
    if (g.lowestX.empty() || (line.dx != 0) == (line.dy != 0)) return 0;
    const bool level = line.dy == 0;
    const std::vector<std::int32_t>& lowest = level ? g.lowestY : g.lowestX;
    const std::vector<std::int32_t>& highest = level ? g.highestY : g.highestX;
    const std::int32_t at = level ? ends.ys : ends.xs;
    const std::size_t below = CountBefore(highest, [at](std::int32_t v) { return v < at; });
    const std::size_t above =
        lowest.size() - CountBefore(lowest, [at](std::int32_t v) { return v <= at; });
    return static_cast<std::int32_t>(std::max(below, above));
}

// The side of the line on which `box` lies strictly: 1 right, -1 left, 0
// when the line passes through it or touches it. The corners' side values
// are exact, as the lanes' are.
int SideOfBox(const BlockBox& box, const CandidateLine& line) {
    const std::int64_t dx = line.dx;
    const std::int64_t dy = line.dy;
    const std::int64_t highest =
        (dy >= 0 ? box.highestX : box.lowestX) * dy - (dx >= 0 ? box.lowestY : box.highestY) * dx;
    const std::int64_t lowest =
        (dy >= 0 ? box.lowestX : box.highestX) * dy - (dx >= 0 ? box.highestY : box.lowestY) * dx;
    if (highest < line.offset) return -1;
    if (lowest > line.offset) return 1;
    return 0;
}

// Counts the segs of the blocks from `firstBlock` to `endBlock` on the side
// of the line where their box lies strictly, when it does (true): every end
// of them lies there too, so none of them crosses the line.
bool CountWhole(const ListGeometry& g, const BlockBox& box, const CandidateLine& line,
                std::size_t firstBlock, std::size_t endBlock, SideTally& tally) {
    const int side = SideOfBox(box, line);
    if (side == 0) return false;
    for (std::size_t block = firstBlock; block < endBlock; ++block) tally.crossings[block] = 0;
    const std::size_t segs = std::min(g.count, endBlock * kBlock) - firstBlock * kBlock;
    (side > 0 ? tally.right : tally.left) += static_cast<std::int32_t>(segs);
    return true;
}

// Counts the blocks of a placed list that lie strictly on one side of the
// line whole, a group of blocks at once where the group's box does, and
// lists the others in `mixed`; returns how many it listed.
std::size_t CountWholeBlocks(const ListGeometry& g, const CandidateLine& line, SideTally& tally,
                             MixedBlocks& mixed) {
    std::size_t count = 0;
    const auto countBlocks = [&](std::size_t firstBlock, std::size_t endBlock) {
        for (std::size_t block = firstBlock; block < endBlock; ++block) {
            if (!CountWhole(g, g.boxes[block], line, block, block + 1, tally)) {
                mixed[count++] = static_cast<std::uint16_t>(block);
            }
        }
    };
    if (g.groupBoxes.empty()) {
        countBlocks(0, g.boxes.size());
        return count;
    }
    for (std::size_t group = 0; group < g.groupBoxes.size(); ++group) {
        const std::size_t firstBlock = group * kBlocksInGroup;
        const std::size_t endBlock = std::min(g.boxes.size(), firstBlock + kBlocksInGroup);
        if (!CountWhole(g, g.groupBoxes[group], line, firstBlock, endBlock, tally)) {
            countBlocks(firstBlock, endBlock);
        }
    }
    return count;
}

// Counts the sides of all segs of the list from exact integer tests alone,
// and gathers the segs that cross the line; false once the counts show the
// candidate beaten. A cut only adds to the cost, so the cost of the counts
// so far bounds the final one from below, and most candidates end here.
// The blocks a box settles are counted first: the count of a line far from
// the middle of a placed list passes the best one before a seg is tested.
bool CountSides(const Rating& rating, std::size_t c, const CandidateLine& line,
                std::int32_t diagonal, SideTally& tally) {
    const ListGeometry& g = rating.geometry;
    const ClassifyBlock classify = FitsLanes(line) ? rating.lanes : ClassifyExactly;
    tally.candidate = c;
    tally.counted = true;
    tally.beaten = false;
    tally.right = 0;
    tally.left = 0;
    const auto beaten = [&] {
        if (!rating.Beaten(CostOf(diagonal, 0, tally.right, tally.left), c)) return false;
        tally.beaten = true;
        return true;
    };
    const auto countBlock = [&](std::size_t first) {
        const BlockSides sides = classify(g, line, first);
        const auto inBlock = static_cast<std::int32_t>(std::min(g.count - first, kBlock));
        tally.right += sides.rightCount;
        tally.left += inBlock - sides.rightCount - sides.crossingCount;
        tally.crossings[first / kBlock] = sides.crossing;
    };
    if (g.boxes.empty()) {
        for (std::size_t first = 0; first < g.count; first += kBlock) {
            countBlock(first);
            if (beaten()) return false;
        }
        return true;
    }
    MixedBlocks mixed;
    const std::size_t mixedCount = CountWholeBlocks(g, line, tally, mixed);
    if (beaten()) return false;
    for (std::size_t k = 0; k < mixedCount; ++k) {
        countBlock(std::size_t{mixed[k]} * kBlock);
        if (beaten()) return false;
    }
    return true;
}

// How a candidate's line relates to the line whose sides a thread counted
// last. On the same line, running the same way, every seg lies on the same
// side of both. Run the other way, as the two segs of a two-sided linedef
// are, every seg lies on the other side and the same segs cross it; only a
// seg of no length on the line could count on the left of both (a line
// running up and left, or down and right, has no direction code in common
// with it), so lists with such segs are counted anew.
enum class LineRelation { kOther, kSameWay, kReversed };

LineRelation RelationToCounted(const ListGeometry& g, const SideTally& tally, std::size_t c) {
    if (!tally.counted) return LineRelation::kOther;
    const SegEnds& counted = g.ends[tally.candidate];
    const SegEnds& now = g.ends[c];
    const std::int64_t dx = counted.xe - counted.xs;
    const std::int64_t dy = counted.ye - counted.ys;
    const std::int64_t nowDx = now.xe - now.xs;
    const std::int64_t nowDy = now.ye - now.ys;
    const bool parallel = dx * nowDy == dy * nowDx;
    const bool startOnLine = (now.xs - counted.xs) * dy == (now.ys - counted.ys) * dx;
    if ((dx == 0 && dy == 0) || (nowDx == 0 && nowDy == 0) || !parallel || !startOnLine) {
        return LineRelation::kOther;
    }
    if (dx * nowDx + dy * nowDy > 0) return LineRelation::kSameWay;
    return g.hasPointSegs ? LineRelation::kOther : LineRelation::kReversed;
}

// Rates candidate `c` and returns its key, or kRejected once it cannot win
// or when nothing lies on its left. Only a candidate still in the running
// once its sides are counted works out where its line crosses the segs
// that cross it: such a seg is cut, and counts on both sides, only where
// the crossing says so, and otherwise on neither side. The candidate's own
// terms of the crossing are worked out once for all those segs.
RatingKey RateCandidate(const Rating& rating, std::size_t c, SideTally& tally) {
    const ListGeometry& g = rating.geometry;
    const CandidateLine line = LineOf(g.ends[c]);
    const std::int32_t diagonal = line.dx != 0 && line.dy != 0 ? kCutCost : 0;
    const LineRelation relation = RelationToCounted(g, tally, c);
    if (relation != LineRelation::kOther) {
        // Beaten on the way, the line is beaten at the same count for this
        // candidate too, as it comes later in the list.
        tally.candidate = c;
        if (tally.beaten) return kRejected;
        if (relation == LineRelation::kReversed) std::swap(tally.right, tally.left);
    } else if (rating.Beaten(WhollyOnOneSide(g, g.ends[c], line), c) ||
               !CountSides(rating, c, line, diagonal, tally)) {
        return kRejected;
    }
    const PartitionTerms terms = TermsOf(g.ends[c]);
    std::int32_t cuts = 0;
    for (std::size_t block = 0; block * kBlock < g.count; ++block) {
        for (std::uint64_t bits = tally.crossings[block]; bits != 0; bits &= bits - 1) {
            const std::size_t seg =
                block * kBlock + static_cast<std::size_t>(std::countr_zero(bits));
            if (!CrossingPoint(terms, g.tested[seg], rating.build.rules).cut) continue;
            ++cuts;
            if (rating.Beaten(CostOf(diagonal, cuts, tally.right, tally.left), c)) return kRejected;
        }
    }
    if (tally.left + cuts == 0) return kRejected;
    return KeyOf(CostOf(diagonal, cuts, tally.right, tally.left), c);
}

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
    SideTally tally;
    const std::size_t count = rating.geometry.count;
    for (std::size_t first = ClaimChunk(rating); first < count; first = ClaimChunk(rating)) {
        for (std::size_t c = first; c < std::min(count, first + kChunk); ++c) {
            // Every point lies on a zero-length seg's line, which an engine
            // takes to one side: the other child could never be reached.
            if (IsZeroLength(rating.geometry.ends[c])) continue;
            LowerBest(rating, RateCandidate(rating, c, tally));
        }
    }
}

}  // namespace

std::int16_t PickPartition(TreeBuild& build, const SegList& list, int statusLength,
                           PartitionChoice accepted) {
    if (!build.ratingGeometry) build.ratingGeometry.reset(new ListGeometry);
    ListGeometry& geometry = *build.ratingGeometry;
    GatherGeometry(build.tree.vertexes, list, geometry);
    const bool parallel = geometry.count >= kParallelFrom && build.team && build.team->Count() > 1;
    Rating rating(build, geometry, statusLength, parallel, accepted);
    if (parallel) {
        build.team->RunOnAll([&] { RateChunks(rating); });
    } else {
        RateChunks(rating);
    }
    const RatingKey best = rating.best.load();
    return best < kNoChoice ? static_cast<std::int16_t>(best & 0xFFFF) : std::int16_t{-1};
}

void TurnSpinnerAsRated(TreeBuild& build, const SegList& list, int statusLength) {
    if (!build.report.ShowsStatus()) return;
    for (std::int32_t first = 0, glyph = 0; first < list.Count();
         first += kChunk, glyph = (glyph + 1) % 4)
        build.report.Spinner(statusLength, kSpinnerGlyphs[glyph]);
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
