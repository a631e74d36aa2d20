/*
 * Builds the blockmap in steps that each feed the next: a grid over the vertices, pairs of block
 * and linedef, those pairs sorted into one list a block, a word offset for each list, and at last
 * the bytes. LayOut runs all but the last step, and both the measuring and the writing go through
 * it, so the farthest word reported is the one the lump would have. The checks on extent and block
 * count come before any list is made. Whether the offsets can be reached is known only once the
 * lists are placed, so BuildBlockmap tests that just before encoding.
 */
#include "wad_output/blockmap.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/failure_places.h"
#include "core/little_endian.h"

namespace {

constexpr std::int32_t kBlockSize = 128;
// Puts the origin below and to the left of every vertex, so the differences divided in ColumnOf
// and RowOf are at least 8 for a vertex.
constexpr std::int32_t kMargin = 8;
// Less the margin of 8 this gives an origin of -32768, the lowest value a 16-bit header field
// holds.
constexpr std::int32_t kLowestCoordinate = -32760;
// Holds the extent with its margin, so the vertices themselves may span 32767 - 8 = 32759 units,
// the number the error line gives.
constexpr std::int32_t kWidestExtent = 32767;
constexpr int kHeaderBytes = 8;

struct Grid : BlockmapGrid {
    // The division rounds towards zero, which finds the right column only for an x not left of the
    // origin. With the origin at -8, x 119 gives 127 / 128 = 0 and x 120 gives column 1.
    std::int32_t ColumnOf(std::int32_t x) const { return (x - originX) / kBlockSize; }
    std::int32_t RowOf(std::int32_t y) const { return (y - originY) / kBlockSize; }
};

// All four edges count as inside, so a point on the edge between two blocks is inside both.
bool Inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t bottom,
            std::int32_t right, std::int32_t top) {
    return left <= x && x <= right && bottom <= y && y <= top;
}

// The bounds are turned to single precision too, so both sides of each comparison are of the same
// kind.
bool Between(float value, std::int32_t low, std::int32_t high) {
    return static_cast<float>(low) <= value && value <= static_cast<float>(high);
}

void CheckExtent(std::int32_t smallest, std::int32_t largest, const char* axis) {
    if (smallest < kLowestCoordinate) {
        StopWithInputError(std::string("a vertex lies at ") + axis + " " +
                           std::to_string(smallest) +
                           ", below the blockmap's lowest coordinate -32760");
    }
    // For example, vertices from -100 to 32660 span 32760; with the margin that is 32768, one too
    // many.
    if (largest - smallest + kMargin > kWidestExtent) {
        StopWithInputError(std::string("the level spans ") + std::to_string(largest - smallest) +
                           " units in " + axis + ", more than the blockmap's 32759");
    }
}

struct Extent {
    // Starts inside out, so that the first vertex sets both the lowest and the highest value.
    std::int32_t minX = 32767, maxX = -32768, minY = 32767, maxY = -32768;
};

Extent ExtentOf(const VertexArray& vertexes) {
    Extent e;
    for (std::int32_t i = 0; i < vertexes.Count(); ++i) {
        e.minX = std::min<std::int32_t>(e.minX, vertexes[i].x);
        e.maxX = std::max<std::int32_t>(e.maxX, vertexes[i].x);
        e.minY = std::min<std::int32_t>(e.minY, vertexes[i].y);
        e.maxY = std::max<std::int32_t>(e.maxY, vertexes[i].y);
    }
    return e;
}

BlockmapGrid GridOver(const Extent& e) {
    BlockmapGrid grid{e.minX - kMargin, e.minY - kMargin, 0, 0};
    // One more than the quotient, because the block that holds the largest coordinate counts as
    // well. With x from 0 to 1000 the origin is -8 and 1008 / 128 = 7, so there are 8 columns; at
    // 1016 a ninth begins.
    grid.columns = (e.maxX - grid.originX) / kBlockSize + 1;
    grid.rows = (e.maxY - grid.originY) / kBlockSize + 1;
    return grid;
}

// The grid over every vertex, with the 8-unit margin on the low side only.
// `limits` may hold it to a number of blocks; the offset table holds it to
// what its entries can reach (EncodeBlockmap).
Grid GridOverVertexes(const VertexArray& vertexes, const BlockmapLimits& limits) {
    const Extent e = ExtentOf(vertexes);
    CheckExtent(e.minX, e.maxX, "x");
    CheckExtent(e.minY, e.maxY, "y");
    const Grid grid{GridOver(e)};
    // No value means no limit, and a grid of exactly the limit passes.
    if (limits.mostBlocks && grid.Blocks() > *limits.mostBlocks) {
        FailOverLimit({"BLOCKMAP", "blockmap blocks", grid.Blocks(), *limits.mostBlocks},
                      "BLOCKMAP: grid of " + std::to_string(grid.columns) + " by " +
                          std::to_string(grid.rows) + " blocks, at most " +
                          std::to_string(*limits.mostBlocks),
                      failure_places::kBlockmapGrid);
    }
    return grid;
}

// Gives 1 when both are equal; the loops that use it leave before they take that step.
int StepTowards(std::int32_t from, std::int32_t to) { return to < from ? -1 : 1; }

// A linedef listed in a block.
struct BlockEntry {
    std::int32_t block;
    std::int16_t line;
};

// Lists linedef `i` in the block of each vertex and in every block of the
// rectangle between them that it touches.
void AssignLinedef(const VertexArray& vertexes, const LinedefArray& linedefs, const Grid& grid,
                   std::int32_t i, std::vector<BlockEntry>& entries) {
    const LinedefRecord& line = linedefs[i];
    const VertexRecord& start = vertexes[line.startVertex];
    const VertexRecord& end = vertexes[line.endVertex];
    const std::int32_t sc = grid.ColumnOf(start.x), sr = grid.RowOf(start.y);
    const std::int32_t ec = grid.ColumnOf(end.x), er = grid.RowOf(end.y);
    const std::int32_t startBlock = sr * grid.columns + sc;
    // A number above 32767 turns negative here but keeps its 16 bits, which are what the lump
    // stores.
    const auto index = static_cast<std::int16_t>(i);
    // Listed without a test, since the start lies in this block; the loop passes over the block so
    // that the linedef is not listed there twice.
    entries.push_back({startBlock, index});
    // With both ends in one block nothing more is listed, even where the line runs along an edge
    // shared with a neighbour.
    if (er * grid.columns + ec == startBlock) return;
    const int rowStep = StepTowards(sr, er);
    const int columnStep = StepTowards(sc, ec);
    // Both loops can run up or down, so each ends by an equality test after its last row or column
    // has been handled. A line from block (0, 0) to block (2, 2) has all 9 blocks looked at.
    for (std::int32_t r = sr;; r += rowStep) {
        for (std::int32_t q = sc;; q += columnStep) {
            const std::int32_t block = r * grid.columns + q;
            const std::int32_t left = grid.originX + kBlockSize * q;
            const std::int32_t bottom = grid.originY + kBlockSize * r;
            if (block != startBlock && LineTouchesBlock(vertexes, line, left, bottom,
                                                        left + kBlockSize, bottom + kBlockSize)) {
                entries.push_back({block, index});
            }
            if (q == ec) break;
        }
        if (r == er) break;
    }
}

// Every block's list of linedefs, in linedef order, one list after another:
// block b's list is lines[starts[b]] up to lines[starts[b + 1]].
struct BlockLists {
    // One element more than there are blocks, so that the last block's length can be taken like
    // the others.
    std::vector<std::int32_t> starts;
    std::vector<std::int16_t> lines;

    std::int32_t Length(std::int32_t block) const {
        return starts[static_cast<std::size_t>(block) + 1] -
               starts[static_cast<std::size_t>(block)];
    }
};

// The entries sorted by block, each block's in the order they were listed.
BlockLists ListsOf(const std::vector<BlockEntry>& entries, std::int32_t blocks) {
    BlockLists lists;
    lists.starts.assign(static_cast<std::size_t>(blocks) + 1, 0);
    // A counting sort. Each count goes one place further on, so that the running sum turns counts
    // into starts: for three blocks and entries in blocks 0, 2 and 2, the counts 0 1 0 2 become 0
    // 1 1 3, and block 1 has an empty list.
    for (const BlockEntry& entry : entries)
        ++lists.starts[static_cast<std::size_t>(entry.block) + 1];
    for (std::size_t b = 1; b < lists.starts.size(); ++b) lists.starts[b] += lists.starts[b - 1];
    // A copy that moves on as lists fill up, while `starts` must stay as it is for Length.
    std::vector<std::int32_t> next(lists.starts.begin(), lists.starts.end() - 1);
    lists.lines.resize(entries.size());
    // Going through the entries in their given order keeps each list in linedef order, because
    // LayOut assigns the linedefs in ascending order.
    for (const BlockEntry& entry : entries) {
        lists.lines[static_cast<std::size_t>(next[static_cast<std::size_t>(entry.block)]++)] =
            entry.line;
    }
    return lists;
}

// A block's list, by its linedefs, for finding an equal one.
struct ListKey {
    // Points into BlockLists::lines and owns nothing, so that vector must not change or go away
    // while a key is in use.
    const std::int16_t* lines;
    std::int32_t length;

    bool operator==(const ListKey& other) const {
        // Compares the lengths as well; two empty lists are equal.
        return std::equal(lines, lines + length, other.lines, other.lines + other.length);
    }
};

struct ListKeyHash {
    std::size_t operator()(const ListKey& key) const {
        std::uint64_t hash = 14695981039346656037u;
        for (std::int32_t k = 0; k < key.length; ++k) {
            // Made from the numbers and not from the pointer, so equal lists in different places
            // hash alike. The cast keeps a negative number from filling the upper bits with ones.
            hash = (hash ^ static_cast<std::uint16_t>(key.lines[k])) * 1099511628211u;
        }
        return static_cast<std::size_t>(hash);
    }
};

// Where each block's list begins, in words from the start of the lump, and
// the blocks whose lists are written, in order: every block's own, or,
// sharing, each list only at the first block that has it, the blocks after
// pointing at that one.
struct ListPlaces {
    std::vector<std::int64_t> offsets;
    std::vector<std::int32_t> written;
    std::int64_t end = 0;  // the word after the last list
};

ListPlaces PlaceLists(const BlockLists& lists, std::int32_t blocks, std::int64_t listsStart,
                      bool share) {
    ListPlaces places;
    places.offsets.resize(static_cast<std::size_t>(blocks));
    // Stays empty unless lists are shared.
    std::unordered_map<ListKey, std::int64_t, ListKeyHash> placed;
    places.end = listsStart;
    for (std::int32_t b = 0; b < blocks; ++b) {
        const ListKey key{lists.lines.data() + lists.starts[static_cast<std::size_t>(b)],
                          lists.Length(b)};
        // Offers the next free word as the list's place. If an equal list is already there, the
        // map keeps the earlier word and isNew is false.
        const auto [place, isNew] =
            share ? placed.try_emplace(key, places.end) : std::pair{placed.end(), true};
        if (!isNew) {
            places.offsets[static_cast<std::size_t>(b)] = place->second;
            continue;
        }
        places.offsets[static_cast<std::size_t>(b)] = places.end;
        places.written.push_back(b);
        // The 2 is for the 0 before and the -1 after the list. Lists of length 1, 0, 0 and 2
        // placed from word 8 begin at 8, 11, 13 and 15; shared, at 8, 11, 11 and 13, with the end
        // at 17 instead of 19.
        places.end += 2 + lists.Length(b);
    }
    return places;
}

// The last block need not be the farthest: when lists are shared it may point back to an early
// one.
std::int64_t FarthestOf(const ListPlaces& places) {
    return places.offsets.empty() ? 0
                                  : *std::max_element(places.offsets.begin(), places.offsets.end());
}

// The grid over the vertices, each block's list of the linedefs, and where
// the lists are placed.
struct LaidOutBlockmap {
    Grid grid;
    BlockLists lists;
    ListPlaces places;
};

LaidOutBlockmap LayOut(const VertexArray& vertexes, const LinedefArray& linedefs,
                       const BlockmapLimits& limits) {
    const Grid grid = GridOverVertexes(vertexes, limits);
    std::vector<BlockEntry> entries;
    // A first guess of two entries a linedef; the vector grows when lines touch more blocks.
    entries.reserve(2 * static_cast<std::size_t>(linedefs.Count()));
    for (std::int32_t i = 0; i < linedefs.Count(); ++i)
        AssignLinedef(vertexes, linedefs, grid, i, entries);
    BlockLists lists = ListsOf(entries, grid.Blocks());
    // In words: 4 for the header and one for each block, so with 100 blocks the first list begins
    // at word 104.
    const std::int64_t listsStart =
        (kHeaderBytes + 2 * static_cast<std::int64_t>(grid.Blocks())) / 2;
    ListPlaces places = PlaceLists(lists, grid.Blocks(), listsStart, limits.shareEqualLists);
    return {grid, std::move(lists), std::move(places)};
}

// The lump: header, offset table (where each block's list begins, in
// words), and the lists, each between a 0 and a -1.
std::vector<std::uint8_t> EncodeBlockmap(const LaidOutBlockmap& laidOut) {
    const auto& [grid, lists, places] = laidOut;
    // `places.end` counts exactly the words written below, so a change in what is put must be
    // matched in PlaceLists and in listsStart.
    std::vector<std::uint8_t> lump(2 * static_cast<std::size_t>(places.end));
    std::uint8_t* word = lump.data();
    const auto put = [&word](std::int32_t value) {
        // Keeps the low 16 bits: an offset of 40000 is stored as -25536, which reads as 40000
        // again when taken as unsigned.
        PutInt16(word, static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
        word += 2;
    };
    for (const std::int32_t value : {grid.originX, grid.originY, grid.columns, grid.rows}) {
        put(value);
    }
    for (const std::int64_t offset : places.offsets) put(static_cast<std::int32_t>(offset));
    // Must follow the order in which PlaceLists handed out the places, or the offsets would point
    // at the wrong lists.
    for (const std::int32_t b : places.written) {
        put(0);
        const auto first = static_cast<std::size_t>(lists.starts[static_cast<std::size_t>(b)]);
        for (std::int32_t k = 0; k < lists.Length(b); ++k) put(lists.lines[first + k]);
        put(-1);
    }
    return lump;
}

}  // namespace

// Unlike GridOverVertexes, this checks neither the extent nor a limit on blocks.
BlockmapGrid GridOver(const VertexArray& vertexes) { return GridOver(ExtentOf(vertexes)); }

bool LineTouchesBlock(const VertexArray& vertexes, const LinedefRecord& line, std::int32_t left,
                      std::int32_t bottom, std::int32_t right, std::int32_t top) {
    const VertexRecord& start = vertexes[line.startVertex];
    const VertexRecord& end = vertexes[line.endVertex];
    const std::int32_t x1 = start.x, y1 = start.y, x2 = end.x, y2 = end.y;
    if (Inside(x1, y1, left, bottom, right, top) || Inside(x2, y2, left, bottom, right, top))
        return true;
    // Both ends beyond the same side means that the line cannot reach the block. This settles most
    // distant lines without any rounding.
    if ((x1 < left && x2 < left) || (x1 > right && x2 > right) || (y1 > top && y2 > top) ||
        (y1 < bottom && y2 < bottom)) {
        return false;
    }
    // A vertical line that gets here lies between left and right and passes from one side of the
    // block to the other. It must be settled before the slope, which would divide by zero.
    if (x1 == x2) return true;
    // The slope m and the offset k are worked out in double and then rounded to float; moving a
    // cast can change which blocks list a line. From (-100, 20) to (20, -100), m is -1 and k is
    // -80, so the line meets x = 0 at y = -80 and misses a block from (0, 0) to (128, 128).
    const auto m = static_cast<float>(static_cast<double>(y2 - y1) / static_cast<double>(x2 - x1));
    const auto k = static_cast<float>(static_cast<double>(y2) - static_cast<double>(x2) * m);
    if (Between(static_cast<float>(static_cast<double>(left) * m + k), bottom, top)) return true;
    if (Between(static_cast<float>(static_cast<double>(right) * m + k), bottom, top)) return true;
    // A level line has the same y at both sides, so the tests above have decided it, and the
    // divisions below need a slope other than 0.
    if (m == 0.0f) return false;
    if (Between(static_cast<float>((static_cast<double>(bottom) - k) / m), left, right))
        return true;
    return Between(static_cast<float>((static_cast<double>(top) - k) / m), left, right);
}

std::int64_t FarthestBlockListWord(const VertexArray& vertexes, const LinedefArray& linedefs,
                                   const BlockmapLimits& limits) {
    // `lastListWord` plays no part here, but the limit on blocks and the sharing of lists do.
    return FarthestOf(LayOut(vertexes, linedefs, limits).places);
}

BuildRules RulesToWrite(const BuildRules& rules, const Level& level, const Tree& tree) {
    // Measuring lays out the entire blockmap, so it is done only when the choice of format depends
    // on it; otherwise 0 is passed on.
    const std::int64_t farthest =
        rules.nodes == NodeFormat::kAuto
            ? FarthestBlockListWord(tree.vertexes, level.linedefs, rules.blockmap)
            : 0;
    return RulesForTree(rules, level, tree, farthest);
}

// A list that begins beyond `limits.lastListWord` cannot be reached by the
// offset table's entries.
std::vector<std::uint8_t> BuildBlockmap(const VertexArray& vertexes, const LinedefArray& linedefs,
                                        const BlockmapLimits& limits) {
    const LaidOutBlockmap laidOut = LayOut(vertexes, linedefs, limits);
    // Only where a list begins matters: one that starts exactly at the last word passes, though it
    // runs on beyond it.
    if (FarthestOf(laidOut.places) > limits.lastListWord) {
        if (limits.emptyPastLastWord) return {};
        StopWithInputError("the blockmap is too large: its block lists run past word " +
                           std::to_string(limits.lastListWord));
    }
    return EncodeBlockmap(laidOut);
}
