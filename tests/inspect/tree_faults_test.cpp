// The tree checks on two squares whose tree korvane built, and on the same
// tree damaged in the ways real trees go wrong; every answer is known.
#include <gtest/gtest.h>

#include <utility>

#include "inspect/engine_walk.h"
#include "inspect/inspection.h"
#include "tests/inspect/inspect_fixtures.h"

namespace {

using inspect_fixtures::TwoSquaresWithTree;

constexpr std::int16_t kWest = 0;
constexpr std::int16_t kEast = 1;

TEST(TreeFaults, KorvanesTreeOfTwoSquaresIsSound) {
    const InspectedLevel level = TwoSquaresWithTree();
    ASSERT_EQ(level.nodes.size(), 1u);
    ASSERT_EQ(level.nodes[0].x, 64);
    const LevelInspection inspection = InspectLevel(level, 1);
    EXPECT_TRUE(inspection.treeFault.empty()) << inspection.treeFault;
    EXPECT_EQ(inspection.tree.depth, 1);
    EXPECT_EQ(inspection.tree.splitSegs, 0);
    EXPECT_TRUE(inspection.tree.twoSectorSubsectors.empty());
    EXPECT_TRUE(inspection.tree.crossingSegs.empty());
    EXPECT_EQ(inspection.sectors.judgedPoints, 128 * 64);
    EXPECT_EQ(inspection.sectors.sampledWrongPoints, 0);
    EXPECT_DOUBLE_EQ(inspection.sectors.exact.judged, 128 * 64);
    EXPECT_EQ(inspection.sectors.exact.wrong, 0.0);
    EXPECT_FALSE(inspection.HasProblem());
}

TEST(TreeFaults, SwappedChildrenPutEveryPointAndThingInTheOtherSector) {
    InspectedLevel level = TwoSquaresWithTree();
    level.sectors[kEast].floorHeight = 24;
    std::swap(level.nodes[0].rightChild, level.nodes[0].leftChild);
    const LevelInspection inspection = InspectLevel(level, 8);
    EXPECT_DOUBLE_EQ(inspection.sectors.WrongAreaPercent(), 100.0);
    ASSERT_EQ(inspection.sectors.thingsWrong.size(), 1u);
    const WrongThing& t = inspection.sectors.thingsWrong[0];
    // Type, position, the sector and floor it stands in, those the tree gives it.
    EXPECT_EQ(
        (std::vector<int>{t.type, t.x, t.y, t.lineSector, t.lineFloor, t.treeSector, t.treeFloor}),
        (std::vector<int>{1, 32, 32, kWest, 0, kEast, 24}));
    EXPECT_TRUE(inspection.HasProblem());
}

// With the children swapped every thing is in the wrong sector, those on a
// line too, unless the line parts two sectors: then it is set apart.
TEST(TreeFaults, ThingsOnALineAreJudgedUnlessTheLinePartsTwoSectors) {
    InspectedLevel level = TwoSquaresWithTree();
    std::swap(level.nodes[0].rightChild, level.nodes[0].leftChild);
    // A line inside the west square with the west sector on both sides.
    level.vertexes.push_back({32, 16});
    level.vertexes.push_back({32, 48});
    level.sidedefs.push_back(
        level.sidedefs[static_cast<std::size_t>(level.linedefs[0].rightSidedef)]);
    const auto west = static_cast<std::int16_t>(level.sidedefs.size() - 1);
    level.linedefs.push_back({static_cast<std::int16_t>(level.vertexes.size() - 2),
                              static_cast<std::int16_t>(level.vertexes.size() - 1), 0, 0, 0, west,
                              west});
    level.things = {{0, 32, 0, 1, 7}, {32, 40, 0, 2, 7}, {64, 32, 0, 3, 7}, {16, 0, 0, 4, 7}};
    const LevelInspection inspection = InspectLevel(level, 8);
    EXPECT_EQ(inspection.sectors.thingsJudged, 3);
    EXPECT_EQ(inspection.sectors.thingsApart, 1);
    std::vector<std::int16_t> wrongTypes;
    for (const WrongThing& t : inspection.sectors.thingsWrong) wrongTypes.push_back(t.type);
    // The one-sided west wall, the line within one sector, the south wall.
    EXPECT_EQ(wrongTypes, (std::vector<std::int16_t>{1, 2, 4}));
}

// The game's side rule sends every point to the right of a partition with
// no length, so all of the left child's region is in the wrong sector.
TEST(TreeFaults, ZeroLengthPartitionMakesExactlyTheLeftRegionWrong) {
    InspectedLevel level = TwoSquaresWithTree();
    level.nodes[0].dx = 0;
    level.nodes[0].dy = 0;
    const LevelInspection inspection = InspectLevel(level, 1);
    EXPECT_EQ(inspection.tree.zeroLengthPartitions, std::vector<std::int32_t>{0});
    EXPECT_DOUBLE_EQ(inspection.sectors.WrongAreaPercent(), 50.0);
    ASSERT_EQ(inspection.sectors.exact.regions.size(), 1u);
    const WrongRegion& r = inspection.sectors.exact.regions[0];
    // The east square, whose sector the tree takes for the west one's.
    EXPECT_EQ(
        (std::vector<std::int32_t>{r.minX, r.minY, r.maxX, r.maxY, r.lineSector, r.treeSector}),
        (std::vector<std::int32_t>{64, 0, 128, 64, kEast, kWest}));
    EXPECT_DOUBLE_EQ(r.area, 64 * 64);
    EXPECT_TRUE(inspection.HasProblem());
}

TEST(TreeFaults, OneSubsectorForBothSquaresFacesTwoSectors) {
    InspectedLevel level = TwoSquaresWithTree();
    level.nodes.clear();
    level.subsectors = {SubsectorRecord{static_cast<std::int16_t>(level.segs.size()), 0}};
    const LevelInspection inspection = InspectLevel(level, 1);
    ASSERT_EQ(inspection.tree.twoSectorSubsectors.size(), 1u);
    EXPECT_EQ(inspection.tree.twoSectorSubsectors[0].sectors.size(), 2u);
    EXPECT_DOUBLE_EQ(inspection.sectors.WrongAreaPercent(), 50.0);
    EXPECT_TRUE(inspection.HasProblem());
}

// A seg of no length facing the east square, put into the west square's
// subsector: second it bounds nothing; first it names the subsector's sector.
TEST(TreeFaults, AZeroLengthSegCountsOnlyWhenItIsTheSubsectorsFirst) {
    const struct {
        int place;  // within the west square's subsector
        std::size_t twoSectorSubsectors;
        double wrongPercent;
    } cases[] = {{1, 0, 0.0}, {0, 1, 50.0}};
    for (const auto& c : cases) {
        InspectedLevel level = TwoSquaresWithTree();
        const std::int32_t west = SubsectorOfChild(level.nodes[0].rightChild);
        SubsectorRecord& subsector = level.subsectors[static_cast<std::size_t>(west)];
        SegRecord seg{};
        for (const SegRecord& s : level.segs) {
            if (SegSector(level, s) == kEast) seg = s;
        }
        seg.endVertex = seg.startVertex;
        level.segs.insert(level.segs.begin() + subsector.firstSeg + c.place, seg);
        for (SubsectorRecord& other : level.subsectors) {
            if (other.firstSeg > subsector.firstSeg) ++other.firstSeg;
        }
        ++subsector.numSegs;
        const LevelInspection inspection = InspectLevel(level, 1);
        ASSERT_TRUE(inspection.sectorsChecked) << inspection.treeFault;
        EXPECT_EQ(inspection.tree.twoSectorSubsectors.size(), c.twoSectorSubsectors) << c.place;
        EXPECT_DOUBLE_EQ(inspection.sectors.WrongAreaPercent(), c.wrongPercent) << c.place;
        EXPECT_EQ(inspection.HasProblem(), c.place == 0) << c.place;
    }
}

// The partition moved 4 units west of the shared wall: the west square's
// top and bottom walls stay whole on the right and reach 4 units across,
// and the strip between the line and the wall is the east square's.
TEST(TreeFaults, SegsKeptWholeAcrossAPartitionAreFlaggedWithTheirReach) {
    InspectedLevel level = TwoSquaresWithTree();
    level.nodes[0].x = 60;
    const LevelInspection inspection = InspectLevel(level, 1);
    ASSERT_EQ(inspection.tree.crossingSegs.size(), 2u);
    for (const CrossingSeg& crossing : inspection.tree.crossingSegs) {
        EXPECT_EQ(crossing.node, 0);
        EXPECT_DOUBLE_EQ(crossing.reach, 4.0);
    }
    EXPECT_DOUBLE_EQ(inspection.sectors.WrongAreaPercent(), 100.0 * 4 * 64 / (128 * 64));
    ASSERT_EQ(inspection.sectors.exact.regions.size(), 1u);
    EXPECT_EQ(inspection.sectors.exact.regions[0].minX, 60);
    EXPECT_EQ(inspection.sectors.exact.regions[0].maxX, 64);
    // Crossing segs alone are no problem; the wrong area is, over its limit.
    EXPECT_EQ(inspection.Problems(), std::vector<std::string>{"wrong area 3.125 %, over 0.05 %"});
    EXPECT_FALSE(InspectLevel(level, 1, 3.125).HasProblem());
    EXPECT_TRUE(InspectLevel(level, 1, 3.12).HasProblem());
}

// Damaged references are reported instead of followed.
TEST(TreeFaults, BrokenReferencesAreReportedAndNotWalked) {
    const struct {
        const char* what;
        void (*damage)(InspectedLevel&);
    } cases[] = {
        {"child node beyond NODES", [](InspectedLevel& l) { l.nodes[0].leftChild = 5; }},
        {"node that leads to itself", [](InspectedLevel& l) { l.nodes[0].leftChild = 0; }},
        {"subsector beyond SSECTORS",
         [](InspectedLevel& l) { l.nodes[0].rightChild = static_cast<std::int16_t>(0x8009); }},
        {"segs beyond SEGS", [](InspectedLevel& l) { l.subsectors[0].numSegs = 100; }},
        {"seg with a missing vertex", [](InspectedLevel& l) { l.segs[0].endVertex = 999; }},
        {"seg with a missing linedef", [](InspectedLevel& l) { l.segs[0].linedef = -3; }},
        {"seg on a side without sidedef",
         [](InspectedLevel& l) {
             l.segs[0].side = 1;
             l.linedefs[static_cast<std::size_t>(l.segs[0].linedef)].leftSidedef = -1;
         }},
        {"no node but two subsectors", [](InspectedLevel& l) { l.nodes.clear(); }},
    };
    for (const auto& c : cases) {
        InspectedLevel level = TwoSquaresWithTree();
        c.damage(level);
        const LevelInspection inspection = InspectLevel(level, 8);
        EXPECT_FALSE(inspection.treeFault.empty()) << c.what;
        EXPECT_FALSE(inspection.sectorsChecked) << c.what;
        EXPECT_TRUE(inspection.HasProblem()) << c.what;
    }
}

// The game's side rule: the shortcuts for vertical and horizontal lines,
// the sign-bit shortcut, and the products; points on a diagonal line go
// to its left.
TEST(EngineSide, FollowsTheGamesRuleIncludingPointsOnTheLine) {
    const NodeRecord south{64, 128, 0, -64, {}, {}, 0, 0};
    const NodeRecord east{0, 0, 64, 0, {}, {}, 0, 0};
    const NodeRecord northEast{0, 0, 64, 64, {}, {}, 0, 0};
    const struct {
        const NodeRecord& node;
        std::int32_t x, y;
        int side;
    } cases[] = {
        {south, 0, 0, 0},       {south, 100, 0, 1},     {south, 64, 500, 0},
        {east, 5, -1, 0},       {east, 5, 1, 1},        {east, -70, 0, 0},
        {northEast, 10, 0, 0},  {northEast, 0, 10, 1},  {northEast, 10, 10, 1},
        {northEast, -10, 5, 1}, {northEast, 5, -10, 0}, {northEast, -10, -20, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnginePointOnSide(ToFixed(c.x), ToFixed(c.y), c.node), c.side)
            << c.x << ", " << c.y;
    }
    // A point half a unit off the diagonal: the products see the fraction.
    EXPECT_EQ(EnginePointOnSide(ToFixed(10) + 0x8000, ToFixed(10), northEast), 0);
    EXPECT_EQ(EnginePointOnSide(ToFixed(10), ToFixed(10) + 0x8000, northEast), 1);
}

}  // namespace
