/*
 * Checks rounding a 16-bit angle to whole degrees, deciding whether a seg list must be split
 * further, and appending a list to the tree as a subsector. The first two are driven by tables of
 * cases. The split decision is tested in two forms: one takes a level and a hand-made list, the
 * other a build whose rules select the extra distance check. The last tests call MakeSubsector
 * repeatedly on one tree, since each call's result depends on the segs and subsectors already
 * there.
 */
#include "bsp/subsector.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "tests/support/test_support.h"

namespace {

struct DegreesCase {
    std::int16_t angle;
    std::int32_t degrees;
};

// A full turn is 65536 units, and negative angles stand for the upper half. Exact halves go to the
// even degree: 4096 is 22.5 and gives 22, 12288 is 67.5 and gives 68. Just below a full turn the
// result is 360, not 0: -91 is about 359.5001 and gives 360, while -92 is about 359.495 and gives
// 359.
const DegreesCase kDegreesCases[] = {
    {0, 0},      {16384, 90},  {-32768, 180}, {-16384, 270}, {32767, 180}, {4096, 22},
    {12288, 68}, {-4096, 338}, {-1, 360},     {-50, 360},    {-91, 360},   {-92, 359},
};

class WholeDegreesTest : public testing::TestWithParam<DegreesCase> {};

TEST_P(WholeDegreesTest, RoundsHalvesToEven) {
    EXPECT_EQ(WholeDegrees(GetParam().angle), GetParam().degrees) << "angle " << GetParam().angle;
}

INSTANTIATE_TEST_SUITE_P(Angles, WholeDegreesTest, testing::ValuesIn(kDegreesCases),
                         [](const auto& caseInfo) {
                             return "Angle" + test_support::NameFromNumbers({caseInfo.param.angle});
                         });

// A seg of linedef 0, whose right side faces sector 0 and left side sector 1.
struct TestSeg {
    // Vertex indices, not coordinates: segs meet in a corner only where one's end equals another's
    // start.
    std::int16_t start, end, angle;
    std::int16_t side = 0;
};

struct SplitCase {
    const char* name;
    std::vector<TestSeg> segs;
    bool needsSplit;
};

// Several cases differ from a neighbour in one respect only. The left turn splits in either list
// order, yet the same two angles without a shared index (1 against 2) do not. The last case
// repeats the right turn that stays whole, so only its second seg's side, facing sector 1, can
// cause the split. Angle -50 counts as 360 degrees, so the step to 0 is expected to split.
const SplitCase kSplitCases[] = {
    {"one seg", {{0, 1, 16384}}, false},
    {"one seg from a vertex back to itself", {{0, 0, 16384}}, false},
    {"a right turn of 90 degrees", {{0, 1, 16384}, {1, 2, 0}}, false},
    {"a left turn: 90 then 180 degrees", {{0, 1, 16384}, {1, 2, -32768}}, true},
    {"a left turn found out of list order", {{1, 2, -32768}, {0, 1, 16384}}, true},
    {"360 whole degrees then 0", {{0, 1, -50}, {1, 2, 0}}, true},
    {"straight back: a turn of exactly 180", {{0, 1, 0}, {1, 0, -32768}}, false},
    {"equal coordinates, different vertex indices", {{0, 1, 16384}, {2, 3, -32768}}, false},
    {"convex but facing two sectors", {{0, 1, 16384}, {1, 2, 0, 1}}, true},
};

class NeedsSplitTest : public testing::TestWithParam<SplitCase> {
  protected:
    void SetUp() override {
        wad_builder::Level level;
        const std::int16_t front = wad_builder::AddSector(level);
        const std::int16_t back = wad_builder::AddSector(level);
        // The sectors must be added in this order, and this line first, for linedef 0 to have
        // sector 0 on its right and sector 1 on its left.
        wad_builder::AddTwoSidedLine(level, 0, 0, 0, 64, front, back);
        level_ = test_support::LevelOf(level);
    }

    Level level_;
};

TEST_P(NeedsSplitTest, SplitsOnAConcaveCornerOrASecondSector) {
    const SplitCase& c = GetParam();
    SegList list;
    list.Create(static_cast<std::int32_t>(c.segs.size()));
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TestSeg& s = c.segs[static_cast<std::size_t>(i)];
        list[i] = SegRecord{s.start, s.end, s.angle, 0, s.side, 0};
    }
    EXPECT_EQ(NeedsSplit(level_, list), c.needsSplit) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Lists, NeedsSplitTest, testing::ValuesIn(kSplitCases),
                         [](const auto& caseInfo) {
                             return test_support::NameFromWords(caseInfo.param.name);
                         });

// Two walls of one room that share no vertex: the south wall along y = 0
// faces down (y < 0), and a wall at x = 70 runs down from y = `behind`,
// so that its start lies `behind` units behind the south wall's line (the
// south wall lies in front of its own line). The extended rules split the
// list once an end lies more than 2 units behind; a turn at a shared vertex
// would find none, and the classic rules keep it.
struct BehindCase {
    std::int16_t behind;
    bool extendedSplit;
};

class ConvexSubsectorTest : public testing::TestWithParam<BehindCase> {};

TEST_P(ConvexSubsectorTest, SplitsAListWithAnEndMoreThanTwoUnitsBehindALine) {
    wad_builder::Level drawn;
    const std::int16_t room = wad_builder::AddSector(drawn);
    wad_builder::AddWall(drawn, 0, 0, 64, 0, room);
    wad_builder::AddWall(drawn, 70, GetParam().behind, 70, -50, room);
    // Pointers to the rule sets themselves, so that comparing addresses below tells which one is
    // in use.
    for (const BuildRules* rules : {&kClassicRules, &kExtendedRules}) {
        test_support::TreeBuilding building(drawn, *rules);
        const bool split = rules == &kExtendedRules && GetParam().extendedSplit;
        EXPECT_EQ(NeedsSplit(building.build, building.InitialSegs()), split)
            << GetParam().behind << " units behind";
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, ConvexSubsectorTest,
                         testing::Values(BehindCase{-10, false}, BehindCase{2, false},
                                         BehindCase{3, true}, BehindCase{40, true}),
                         [](const auto& caseInfo) {
                             return test_support::NameFromNumbers({caseInfo.param.behind});
                         });

SegList ListOfLength(std::int16_t count, std::int16_t linedef) {
    SegList list;
    list.Create(count);
    // The linedef marks which list a seg came from and the offset its place there, so order can be
    // checked after appending.
    for (std::int16_t i = 0; i < count; ++i) list[i] = SegRecord{i, 0, 0, linedef, 0, i};
    return list;
}

TEST(MakeSubsector, AppendsTheSegsAndOneSubsector) {
    Tree tree;
    EXPECT_EQ(MakeSubsector(tree, ListOfLength(3, 10)), 0);
    EXPECT_EQ(MakeSubsector(tree, ListOfLength(4, 20)), 1);
    const SubsectorArray& subsectors = tree.subsectors;
    const SegArray& segs = tree.segs;

    ASSERT_EQ(subsectors.Count(), 2);
    EXPECT_EQ(subsectors[0].numSegs, 3);
    EXPECT_EQ(subsectors[0].firstSeg, 0);
    EXPECT_EQ(subsectors[1].numSegs, 4);
    // The second subsector starts where the first one's 3 segs end.
    EXPECT_EQ(subsectors[1].firstSeg, 3);
    ASSERT_EQ(segs.Count(), 7);
    for (std::int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(segs[i].linedef, i < 3 ? 10 : 20);
        EXPECT_EQ(segs[i].offset, i < 3 ? i : i - 3);
    }
}

TEST(MakeSubsector, The5460thSegFitsAndNoMore) {
    Tree tree;
    // One short of the limit, so the first call fills the array exactly and the second must throw.
    tree.segs.Create(5459);
    MakeSubsector(tree, ListOfLength(1, 0));
    EXPECT_EQ(tree.segs.Count(), 5460);
    EXPECT_THROW(MakeSubsector(tree, ListOfLength(1, 0)), UnhandledFailure);
}

}  // namespace
