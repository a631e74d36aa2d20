#include "wad_output/blockmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/little_endian.h"
#include "core/records.h"
#include "tests/support/test_support.h"

namespace {

struct Segment {
    std::int16_t x1, y1, x2, y2;
};

// The lines of a blockmap's input: the vertices, `extraVertexes` (points
// that only widen the grid) followed by the two ends of every segment, and
// one linedef per segment in order.
struct Lines {
    VertexArray vertexes;
    LinedefArray linedefs;
};

// Ends are appended without merging equal points, so segment i has its start at
// extraVertexes.size() + 2 * i and its end one after. With two extra vertices, segment 1 uses
// vertices 4 and 5.
Lines LinesOf(const std::vector<Segment>& segments,
              const std::vector<VertexRecord>& extraVertexes = {}) {
    Lines lines;
    lines.vertexes.elements = extraVertexes;
    for (const Segment& s : segments) {
        // Taken before the two ends are pushed, so the count is the index that the start vertex is
        // about to get.
        const auto start = static_cast<std::int16_t>(lines.vertexes.Count());
        lines.vertexes.elements.push_back({s.x1, s.y1});
        lines.vertexes.elements.push_back({s.x2, s.y2});
        // The linedef is one-sided, with -1 for no left sidedef. Sidedef 0 is named although Lines
        // holds no sidedefs, as BuildBlockmap receives just vertices and linedefs.
        lines.linedefs.elements.push_back(
            LinedefRecord{start, static_cast<std::int16_t>(start + 1), 0, 0, 0, 0, -1});
    }
    return lines;
}

std::vector<std::uint8_t> BuildLump(const Lines& lines) {
    return BuildBlockmap(lines.vertexes, lines.linedefs, kClassicRules.blockmap);
}

struct DecodedBlockmap {
    std::int16_t originX, originY, columns, rows;
    std::vector<std::vector<std::int16_t>> lists;  // the linedefs of each block
};

// Reads the header, follows each table entry and checks the list's frame
// (a leading 0 and a closing -1) on the way.
DecodedBlockmap Decode(const std::vector<std::uint8_t>& lump) {
    // Indexes count 16-bit words, the unit of the table entries too, so an entry can be passed
    // straight back in as an index.
    const auto word = [&](std::size_t index) { return GetInt16(lump.data() + 2 * index); };
    DecodedBlockmap map{word(0), word(1), word(2), word(3), {}};
    const std::size_t blocks =
        static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows);
    for (std::size_t b = 0; b < blocks; ++b) {
        // The offset is read as unsigned: a list at word 40000 is stored as -25536 and would
        // otherwise give a wrong index. The table starts at word 4, right after the header.
        std::size_t at = static_cast<std::uint16_t>(word(4 + b));
        EXPECT_EQ(word(at), 0) << "block " << b;
        std::vector<std::int16_t> list;
        // Steps over the leading 0 first, since that word would otherwise look like an entry for
        // linedef 0. An untouched block yields an empty list.
        for (++at; word(at) != -1; ++at) list.push_back(word(at));
        map.lists.push_back(list);
    }
    return map;
}

using Lists = std::vector<std::vector<std::int16_t>>;

// Corners that fix a 3 by 3 grid with its origin at (-8, -8): block
// columns start at x -8, 120 and 248, rows likewise in y.
const std::vector<VertexRecord> kThreeByThree{{0, 0}, {300, 300}};

// The origin is 8 below the lowest corner, so -8, or F8 FF in little-endian order. The extent 200
// + 8 = 208 spans 208 / 128 + 1 = 2 columns. The table fills words 4 and 5, so the lists, both 0,
// 0, -1, start at words 6 and 9.
TEST(Blockmap, WorkedExampleComesOutByteForByte) {
    const Lines lines = LinesOf({{0, 0, 200, 0}});
    const std::vector<std::uint8_t> expected{0xF8, 0xFF, 0xF8, 0xFF, 0x02, 0x00, 0x01, 0x00,
                                             0x06, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(BuildLump(lines), expected);
}

TEST(Blockmap, TableEntriesPointAtListsBackToBackInBlockOrder) {
    // Line 0 lies in block 0 only; line 1 crosses from block 0 into block 1.
    const Lines lines = LinesOf({{0, 0, 20, 20}, {10, 10, 200, 10}}, kThreeByThree);
    const std::vector<std::uint8_t> lump = BuildLump(lines);
    ASSERT_EQ(lump.size(), 8u + 6 * 9 + 2 * 3);
    std::vector<std::int16_t> table;
    // Block 0's list is four words long (0, 0, 1, -1), which moves the next from 13 to 17. Block
    // 1's takes three, and the empty ones after it two apiece.
    for (int b = 0; b < 9; ++b) table.push_back(GetInt16(lump.data() + 8 + 2 * b));
    // H = 26 bytes = word 13; block 0 holds two lines, block 1 one.
    EXPECT_EQ(table, (std::vector<std::int16_t>{13, 17, 20, 22, 24, 26, 28, 30, 32}));
}

// One input with the whole grid expected from it. The extra vertices come first in the vertex
// array and belong to no linedef, so they can fix the grid independently of the segments under
// test.
struct GridCase {
    const char* name;
    std::vector<Segment> segments;
    std::vector<VertexRecord> extraVertexes;
    std::int16_t originX, originY, columns, rows;
    // Ordered by row from the lowest y, and within a row from the lowest x. In a grid of 3
    // columns, index 4 is column 1 of row 1.
    Lists lists;
};

class BlockmapGrid : public testing::TestWithParam<GridCase> {};

// A linedef is listed where it touches a block that also lies in the rectangle of blocks between
// its two ends. The diagonal from (60, 180) to (180, 60) meets blocks 0 and 4 at the single point
// (120, 120), and both still list it.
TEST_P(BlockmapGrid, ListsEachLinedefInTheBlocksItTouches) {
    const GridCase& c = GetParam();
    const Lines lines = LinesOf(c.segments, c.extraVertexes);
    const DecodedBlockmap map = Decode(BuildLump(lines));
    EXPECT_EQ(map.originX, c.originX);
    EXPECT_EQ(map.originY, c.originY);
    EXPECT_EQ(map.columns, c.columns);
    EXPECT_EQ(map.rows, c.rows);
    EXPECT_EQ(map.lists, c.lists);
}

// Sizes follow (highest - origin) / 128 + 1 in whole numbers. An extent of 248 gives 256 / 128 + 1
// = 3 columns, though the third holds just the end point, while 247 gives 255 / 128 + 1 = 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockmapGrid,
    testing::Values(
        GridCase{"OneVertexPairInOneBlockOfMany",
                 {{10, 10, 50, 50}},
                 kThreeByThree,
                 -8,
                 -8,
                 3,
                 3,
                 {{0}, {}, {}, {}, {}, {}, {}, {}, {}}},
        // x = 120 is the edge shared by columns 0 and 1; only column 1 lies
        // between the vertices' columns, so column 0 never sees the line.
        GridCase{"VerticalOnGridLineOnlyInColumnToItsRight",
                 {{120, 10, 120, 200}},
                 kThreeByThree,
                 -8,
                 -8,
                 3,
                 3,
                 {{}, {0}, {}, {}, {0}, {}, {}, {}, {}}},
        GridCase{"HorizontalOnGridLineOnlyInRowAboveIt",
                 {{10, 120, 200, 120}},
                 kThreeByThree,
                 -8,
                 -8,
                 3,
                 3,
                 {{}, {}, {}, {0}, {0}, {}, {}, {}, {}}},
        // Through the corner (120, 120) shared by blocks 0, 1, 3 and 4.
        GridCase{"DiagonalThroughCornerListedInEveryBlockAtThatCorner",
                 {{60, 180, 180, 60}},
                 kThreeByThree,
                 -8,
                 -8,
                 3,
                 3,
                 {{0}, {0}, {}, {0}, {0}, {}, {}, {}, {}}},
        // Crosses block 1 but passes below block 3 of its rectangle.
        GridCase{"DiagonalSkipsTheBlockOfItsRectangleItMisses",
                 {{10, 10, 200, 130}},
                 kThreeByThree,
                 -8,
                 -8,
                 3,
                 3,
                 {{0}, {0}, {}, {}, {0}, {}, {}, {}, {}}},
        GridCase{"ListsStayAscendingWhenLinesShareBlocks",
                 {{10, 10, 200, 10}, {200, 20, 20, 20}, {150, 150, 160, 160}},
                 kThreeByThree,
                 -8,
                 -8,
                 3,
                 3,
                 {{0, 1}, {0, 1}, {}, {}, {2}, {}, {}, {}, {}}},
        GridCase{"VertexesOfNoLinedefStillWidenTheGrid",
                 {{0, 0, 10, 0}},
                 {{-300, 0}},
                 -308,
                 -8,
                 3,
                 1,
                 {{}, {}, {0}}},
        GridCase{
            "ExtentOf248GivesThreeColumns", {{0, 0, 248, 0}}, {}, -8, -8, 3, 1, {{0}, {0}, {0}}},
        GridCase{"ExtentOf247GivesTwoColumns", {{0, 0, 247, 0}}, {}, -8, -8, 2, 1, {{0}, {0}}},
        GridCase{"NegativeCoordinates", {{-1000, -500, -990, -500}}, {}, -1008, -508, 1, 1, {{0}}}),
    [](const testing::TestParamInfo<GridCase>& caseInfo) {
        // GoogleTest needs parameter names that are unique within the suite and made of letters,
        // digits and underscores, so a new case's name must keep to that.
        return std::string(caseInfo.param.name);
    });

struct TouchCase {
    const char* name;
    Segment line;
    // The lower left corner of the block; the test adds 128 to each for the opposite corner.
    std::int32_t left, bottom;
    bool touches;
};

class LineTouches : public testing::TestWithParam<TouchCase> {};

// Closed means that the edges and corners belong to the block. For the block at (0, 0), a line
// through (0, 128) touches, while the same line one unit higher passes (0, 129) and does not.
TEST_P(LineTouches, DecidesForTheClosedSquare) {
    const TouchCase& c = GetParam();
    const Lines lines = LinesOf({c.line});
    EXPECT_EQ(LineTouchesBlock(lines.vertexes, lines.linedefs[0], c.left, c.bottom, c.left + 128,
                               c.bottom + 128),
              c.touches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineTouches,
    testing::Values(TouchCase{"StartInside", {10, 10, 500, 900}, 0, 0, true},
                    TouchCase{"EndInside", {500, 900, 10, 10}, 0, 0, true},
                    TouchCase{"EndOnTheClosedEdge", {-50, 64, 0, 64}, 0, 0, true},
                    TouchCase{"VerticalCrossing", {64, -100, 64, 300}, 0, 0, true},
                    TouchCase{"HorizontalCrossing", {-100, 64, 300, 64}, 0, 0, true},
                    TouchCase{"HorizontalAbove", {-100, 129, 300, 129}, 0, 0, false},
                    TouchCase{"DiagonalThroughTheMiddle", {-100, -100, 300, 300}, 0, 0, true},
                    TouchCase{"SteepEnteringThroughBottomAndTop", {60, -500, 70, 500}, 0, 0, true},
                    TouchCase{"ExactlyThroughTheCorner", {-20, 108, 10, 138}, 0, 0, true},
                    TouchCase{"OneUnitOutsideTheCorner", {-20, 109, 10, 139}, 0, 0, false},
                    // The line (0,0)-(100,100) runs on through the block,
                    // but the linedef ends before it.
                    TouchCase{"StopsShortOfTheBlock", {0, 0, 100, 100}, 200, 200, false},
                    TouchCase{"DiagonalBesideTheBlock", {-300, 0, 0, 300}, 0, 0, false}),
    [](const testing::TestParamInfo<TouchCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// Horizontal lines across all 128 columns of a 128 by 125 grid, so that the
// word offset of the last block's list can be set exactly: it is
// 4 + N + 2 (N - 1) + (entries before it) = 48002 + entries.
Lines WideGrid(std::int32_t extraEntries) {
    std::vector<Segment> segments;
    // 136 lines in 128 columns give 17408 entries. The shorter line below adds 125, for 17533 in
    // all, and 48002 + 17533 = 65535.
    for (std::int16_t i = 0; i < 136; ++i) {
        segments.push_back({50, static_cast<std::int16_t>(10 + 100 * i), 16250,
                            static_cast<std::int16_t>(10 + 100 * i)});
    }
    segments.push_back({50, 13610, 15900, 13610});  // columns 0 to 124
    // Each of these short lines stays inside block 0 and so moves the last list on by exactly one
    // word.
    for (std::int32_t i = 0; i < extraEntries; ++i) segments.push_back({20, 20, 30, 30});
    // The second vertex fixes the grid: 16308 / 128 + 1 = 128 columns and 15908 / 128 + 1 = 125
    // rows. The last row starts at y 15864, above the highest line at 13610, so the last block's
    // list is empty.
    return LinesOf(segments, {{0, 0}, {16300, 15900}});
}

// 65535 is the largest offset an unsigned 16-bit table entry can hold. The list's own words may
// lie beyond it, as just its start is stored.
TEST(BlockmapLimits, LastListMayBeginAtWord65535) {
    const Lines lines = WideGrid(0);
    const std::vector<std::uint8_t> lump = BuildLump(lines);
    ASSERT_EQ(GetInt16(lump.data() + 4), 128);
    ASSERT_EQ(GetInt16(lump.data() + 6), 125);
    EXPECT_EQ(static_cast<std::uint16_t>(GetInt16(lump.data() + 8 + 2 * 15999)), 65535);
    // The last list is empty, so its leading 0 at word 65535 and its -1 at word 65536 end the
    // lump.
    EXPECT_EQ(lump.size(), 2u * (65535 + 2));
}

// One more entry in block 0 puts the last list at word 65536, the first offset that no longer
// fits. The exception is caught by hand so that its reason can be compared as well.
TEST(BlockmapLimits, ListBeyondWord65535StopsWithAnInputError) {
    const Lines lines = WideGrid(1);
    try {
        BuildLump(lines);
        FAIL() << "no stop";
    } catch (const InputError& error) {
        EXPECT_EQ(error.reason, "the blockmap is too large: its block lists run past word 65535");
    }
}

struct LimitCase {
    const char* name;
    std::vector<VertexRecord> corners;
    // A value out of 16-bit range is an InputError, while a grid with more blocks than the classic
    // limit is a subscript failure with its own message and explanation.
    enum Outcome { builds, inputError, subscriptFailure } outcome;
    std::int16_t columns = 0, rows = 0;  // of a grid that builds
};

class BlockmapRange : public testing::TestWithParam<LimitCase> {};

TEST_P(BlockmapRange, RefusesWhatSixteenBitWordsCannotHold) {
    const LimitCase& c = GetParam();
    // The two corners are the ends of one linedef, so they alone decide the origin and the extent.
    // A case must therefore supply at least two.
    const Lines lines = LinesOf({{c.corners[0].x, c.corners[0].y, c.corners[1].x, c.corners[1].y}});
    switch (c.outcome) {
        case LimitCase::builds: {
            // The origin lies 8 units below the lowest corner, -32768 at the least.
            const DecodedBlockmap map = Decode(BuildLump(lines));
            EXPECT_EQ(map.originX, std::min(c.corners[0].x, c.corners[1].x) - 8);
            EXPECT_EQ(map.originY, std::min(c.corners[0].y, c.corners[1].y) - 8);
            EXPECT_EQ(map.columns, c.columns);
            EXPECT_EQ(map.rows, c.rows);
            break;
        }
        case LimitCase::inputError:
            EXPECT_THROW(BuildLump(lines), InputError);
            break;
        case LimitCase::subscriptFailure: {
            const test_support::SeenFailure failure =
                test_support::FailureOf([&] { BuildLump(lines); });
            EXPECT_EQ(failure.message, kSubscriptOutOfRange);
            EXPECT_EQ(failure.explanation, "BLOCKMAP: grid of 128 by 128 blocks, at most 16383");
            break;
        }
    }
}

// The origin must be at least -32768, so the lowest coordinate is -32760. The extent from the
// origin may be at most 32767: 32759 + 8 just fits and gives 256 columns. 127 by 129 is 16383
// blocks, the classic maximum, and 128 by 128 is one more.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockmapRange,
    testing::Values(
        LimitCase{"LowestXThatFits", {{-32760, 0}, {-32700, 0}}, LimitCase::builds, 1, 1},
        LimitCase{"XBelowLowest", {{-32761, 0}, {-32700, 0}}, LimitCase::inputError},
        LimitCase{"YBelowLowest", {{0, -32761}, {0, -32700}}, LimitCase::inputError},
        LimitCase{"WidestXExtent", {{0, 0}, {32759, 0}}, LimitCase::builds, 256, 1},
        LimitCase{"XExtentTooWide", {{0, 0}, {32760, 0}}, LimitCase::inputError},
        LimitCase{"YExtentTooWide", {{-16380, -16380}, {0, 16380}}, LimitCase::inputError},
        LimitCase{"Grid16383Blocks", {{0, 0}, {16200, 16400}}, LimitCase::builds, 127, 129},
        LimitCase{"Grid16384Blocks", {{0, 0}, {16300, 16300}}, LimitCase::subscriptFailure}),
    [](const testing::TestParamInfo<LimitCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

// Without a limit on its blocks the grid may have any number of them: 128
// by 128 builds, and only the 16-bit offset table still stops a grid, here
// one of 150 by 150 whose own empty lists alone run past word 65,535.
TEST(BlockmapLimits, WithoutABlockLimitTheOffsetTableAloneHoldsTheGrid) {
    const BlockmapLimits unlimited{std::nullopt};
    const Lines square = LinesOf({{0, 0, 16300, 16300}});
    const DecodedBlockmap map = Decode(BuildBlockmap(square.vertexes, square.linedefs, unlimited));
    EXPECT_EQ(map.columns, 128);
    EXPECT_EQ(map.rows, 128);
    const Lines wider = LinesOf({{0, 0, 19100, 19100}});
    EXPECT_THROW(BuildBlockmap(wider.vertexes, wider.linedefs, unlimited), InputError);
}

// A room of 16,000 units, its walls alone in the blocks along them: of its
// 126 by 126 blocks' lists only 9 differ (the empty one, a wall, two walls
// at a corner), so written once each they take 60 bytes after the table,
// and the last begins at word 15,906, as zdbsp and glBSP write the room;
// each block's own list after the last takes the lump to word 48,132,
// where an engine that reads the table's entries as signed finds none.
const Lines kLargeRoom = LinesOf(
    {{0, 0, 0, 16000}, {0, 16000, 16000, 16000}, {16000, 16000, 16000, 0}, {16000, 0, 0, 0}});

std::uint16_t LargestOffset(const std::vector<std::uint8_t>& lump) {
    std::uint16_t largest = 0;
    const std::size_t blocks = static_cast<std::size_t>(GetInt16(lump.data() + 4)) *
                               static_cast<std::size_t>(GetInt16(lump.data() + 6));
    for (std::size_t b = 0; b < blocks; ++b)
        largest = std::max(largest, static_cast<std::uint16_t>(GetInt16(lump.data() + 8 + 2 * b)));
    return largest;
}

std::vector<std::uint8_t> BuildLump(const Lines& lines, std::int32_t lastListWord, bool share) {
    return BuildBlockmap(lines.vertexes, lines.linedefs, {std::nullopt, lastListWord, share});
}

TEST(SharedBlockLists, EqualListsAreWrittenOnceAndEveryBlockKeepsItsList) {
    const std::vector<std::uint8_t> own = BuildLump(kLargeRoom, kLastUnsignedListWord, false);
    EXPECT_EQ(own, BuildBlockmap(kLargeRoom.vertexes, kLargeRoom.linedefs, kClassicRules.blockmap));
    EXPECT_EQ(own.size(), 96272u);
    EXPECT_EQ(LargestOffset(own), 48132);
    const std::vector<std::uint8_t> shared = BuildLump(kLargeRoom, kLastSignedListWord, true);
    EXPECT_EQ(shared,
              BuildBlockmap(kLargeRoom.vertexes, kLargeRoom.linedefs, kExtendedRules.blockmap));
    EXPECT_EQ(shared.size(), 31820u);
    EXPECT_EQ(LargestOffset(shared), 15906);
    EXPECT_EQ(Decode(shared).lists, Decode(own).lists);
    // In the order of the blocks that first have them: the corner at the
    // origin, the bottom wall, the next corner, the left wall, no wall.
    const Lists written{{0, 3}, {3}, {2, 3}, {0}, {}, {2}, {0, 1}, {1}, {1, 2}};
    const auto word = [&](std::size_t at) { return GetInt16(shared.data() + at); };
    Lists found;
    for (std::size_t at = 8 + 2 * 126 * 126; at < shared.size(); at += 2) {
        EXPECT_EQ(word(at), 0);
        found.emplace_back();
        for (at += 2; word(at) != -1; at += 2) found.back().push_back(word(at));
    }
    EXPECT_EQ(found, written);
}

// The farthest word a list may begin at is the caller's: the last list may
// begin there and not a word beyond, shared or not; beyond it the lump is
// an error stop, or empty where the limits leave it so. The farthest word
// is measured whatever the limit.
TEST(SharedBlockLists, AListBeyondTheLastOffsetGivenStopsWithAnInputErrorOrLeavesItEmpty) {
    const struct {
        std::int32_t lastListWord;
        bool share;
        bool builds;
    } cases[] = {
        {15906, true, true},
        {15905, true, false},
        {48132, false, true},
        {48131, false, false},
        {kLastSignedListWord, false, false},
        {kLastSignedListWord, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastListWord) + (c.share ? " shared" : ""));
        const BlockmapLimits leftEmpty{std::nullopt, c.lastListWord, c.share, true};
        const std::vector<std::uint8_t> orEmpty =
            BuildBlockmap(kLargeRoom.vertexes, kLargeRoom.linedefs, leftEmpty);
        EXPECT_EQ(FarthestBlockListWord(kLargeRoom.vertexes, kLargeRoom.linedefs, leftEmpty),
                  c.share ? 15906 : 48132);
        if (c.builds) {
            EXPECT_EQ(BuildLump(kLargeRoom, c.lastListWord, c.share), orEmpty);
            EXPECT_FALSE(orEmpty.empty());
            continue;
        }
        EXPECT_TRUE(orEmpty.empty());
        try {
            BuildLump(kLargeRoom, c.lastListWord, c.share);
            ADD_FAILURE() << "no stop";
        } catch (const InputError& error) {
            EXPECT_EQ(error.reason, "the blockmap is too large: its block lists run past word " +
                                        std::to_string(c.lastListWord));
        }
    }
}

}  // namespace
