#include "bsp/list_geometry.h"

#include <algorithm>
#include <array>
#include <utility>

#include "bsp/tree_build.h"

void ListGeometryDeleter::operator()(ListGeometry* geometry) const { delete geometry; }

namespace {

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

void Append(BoxLevel& level, const BlockBox& box) {
    level.lowestX.push_back(box.lowestX);
    level.lowestY.push_back(box.lowestY);
    level.highestX.push_back(box.highestX);
    level.highestY.push_back(box.highestY);
}

BlockBox BoxAt(const BoxLevel& level, std::size_t at) {
    return {level.lowestX[at], level.lowestY[at], level.highestX[at], level.highestY[at]};
}

void Clear(BoxLevel& level) {
    level.count = 0;
    for (auto* column : {&level.lowestX, &level.lowestY, &level.highestX, &level.highestY}) {
        column->clear();
    }
}

// Pads the level's columns to whole groups of kBoxArity.
void Pad(BoxLevel& level) {
    level.count = level.lowestX.size();
    while (level.lowestX.size() % kBoxArity != 0) Append(level, kNoBox);
}

// Boxes each block of the placed segs, then each kBoxArity boxes of a
// level in one box of the next, up to a level of at most kBoxArity boxes.
void BoxBlocks(ListGeometry& g) {
    std::size_t levels = 1;
    for (std::size_t n = (g.count + kBlock - 1) / kBlock; n > kBoxArity;
         n = (n + kBoxArity - 1) / kBoxArity)
        ++levels;
    g.boxLevels.resize(levels);
    BoxLevel& blocks = g.boxLevels[0];
    Clear(blocks);
    for (std::size_t first = 0; first < g.count; first += kBlock) {
        BlockBox box = kNoBox;
        for (std::size_t at = first; at < std::min(g.count, first + kBlock); ++at) {
            box = Joined(box, BoxOfSeg(g.placedEnds[at]));
        }
        Append(blocks, box);
    }
    Pad(blocks);
    for (std::size_t level = 1; level < levels; ++level) {
        const BoxLevel& below = g.boxLevels[level - 1];
        BoxLevel& boxes = g.boxLevels[level];
        Clear(boxes);
        for (std::size_t first = 0; first < below.count; first += kBoxArity) {
            BlockBox group = kNoBox;
            for (std::size_t b = first; b < std::min(below.count, first + kBoxArity); ++b) {
                group = Joined(group, BoxAt(below, b));
            }
            Append(boxes, group);
        }
        Pad(boxes);
    }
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
    for (std::size_t i = 0; i < g.count; ++i) {
        const std::uint32_t at = cellStarts[g.cells[i]]++;
        g.placedEnds[at] = g.ends[i];
        g.order[at] = static_cast<std::uint32_t>(i);
    }
    g.tested = g.placedEnds.data();
    BoxBlocks(g);
}

// The pairs of `ends`' start and end at lane `at` of two columns.
void PutPairs(const SegEnds& ends, std::size_t at, std::vector<std::int16_t>& starts,
              std::vector<std::int16_t>& finishes) {
    starts[2 * at] = static_cast<std::int16_t>(ends.xs);
    starts[2 * at + 1] = static_cast<std::int16_t>(ends.ys);
    finishes[2 * at] = static_cast<std::int16_t>(ends.xe);
    finishes[2 * at + 1] = static_cast<std::int16_t>(ends.ye);
}

}  // namespace

void GatherGeometry(const TreeBuild& build, const SegList& list, ListGeometry& g) {
    g.count = static_cast<std::size_t>(list.Count());
    g.onLinedefs = build.rules.partitionOnLinedef;
    const std::size_t padded = (g.count + kBlock - 1) / kBlock * kBlock;
    g.ends.resize(g.count);
    g.lines.resize(g.count);
    g.starts.assign(2 * padded, 0);
    g.finishes.assign(2 * padded, 0);
    g.direction.assign(padded, 0);
    g.hasPointSegs = false;
    for (std::size_t i = 0; i < g.count; ++i) {
        const SegEnds e = KnownEndsOf(build.tree.vertexes, list.elements[i]);
        g.ends[i] = e;
        g.lines[i] = LineEndsOf(build, list.elements[i]);
        g.hasPointSegs = g.hasPointSegs || (e.xs == e.xe && e.ys == e.ye);
    }
    g.tested = g.ends.data();
    g.boxLevels.clear();
    g.order.resize(g.count);
    for (std::size_t i = 0; i < g.count; ++i) g.order[i] = static_cast<std::uint32_t>(i);
    if (g.count >= kPlacedFrom) PlaceSegs(g);
    g.testedWays.resize(g.onLinedefs ? g.count : 0);
    g.testedLinedefs.resize(g.onLinedefs ? g.count : 0);
    g.linedefStarts.assign(g.onLinedefs ? 2 * padded : 0, 0);
    g.linedefFinishes.assign(g.onLinedefs ? 2 * padded : 0, 0);
    g.wayDirection.assign(g.onLinedefs ? padded : 0, 0);
    for (std::size_t at = 0; at < g.count; ++at) {
        const SegEnds& e = g.tested[at];
        PutPairs(e, at, g.starts, g.finishes);
        g.direction[at] = DirectionCode(e.xe > e.xs, e.ye > e.ys);
        if (!g.onLinedefs) continue;
        const SegEnds& way = g.lines[g.order[at]];
        g.testedWays[at] = way;
        g.wayDirection[at] = DirectionCode(way.xe > way.xs, way.ye > way.ys);
        g.testedLinedefs[at] = LinedefEndsOf(build.level, list.elements[g.order[at]]);
        PutPairs(g.testedLinedefs[at], at, g.linedefStarts, g.linedefFinishes);
    }
    SortExtents(g);
}
