// The tree's geometry beside its sectors: non-convex subsectors, nodes off
// their linedefs' lines, the area self-referencing lines leave in doubt and
// the game's fixed-point band along partition lines.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "inspect/inspection.h"
#include "inspect/partition_lines.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using inspect_fixtures::BuiltByKorvane;
using inspect_fixtures::FirstLevel;
using wad_builder::Level;

// An L-shaped room with a square pillar in its lower arm. The classic rules
// leave the west wall in one subsector with the pillar's faces, one of which
// it stands 80 units behind: the subsector test looks only at the turns
// between segs that join.
Level LShapedRoomWithPillar() {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{0, 0}, {0, 256}, {128, 256}, {128, 128}, {256, 128}, {256, 0}},
                         room);
    // Anticlockwise: the room on the walls' right, the void inside.
    wad_builder::AddRoom(level, {{40, 40}, {80, 40}, {80, 80}, {40, 80}}, room);
    wad_builder::AddThing(level, 20, 20, 1);
    return level;
}

TEST(TreeGeometry, AClassicNonConvexSubsectorIsAProblemOnlyUnderTheExtendedRules) {
    const InspectedLevel level = FirstLevel(BuiltByKorvane(LShapedRoomWithPillar()));
    const LevelInspection classic = InspectLevel(level, 8);
    ASSERT_EQ(classic.tree.nonConvexSubsectors.size(), 1u);
    const NonConvexSubsector& n = classic.tree.nonConvexSubsectors[0];
    // The west wall's end (0, 40) lies 80 units behind the pillar's east face.
    EXPECT_EQ((std::vector<int>{n.x, n.y}), (std::vector<int>{0, 40}));
    EXPECT_DOUBLE_EQ(n.depth, 80.0);
    const auto ends = [&](std::int32_t linedef) {
        const LinedefRecord& line = level.linedefs[static_cast<std::size_t>(linedef)];
        const VertexRecord& a = level.vertexes[static_cast<std::size_t>(line.startVertex)];
        const VertexRecord& b = level.vertexes[static_cast<std::size_t>(line.endVertex)];
        return std::vector<int>{a.x, a.y, b.x, b.y};
    };
    EXPECT_EQ(ends(n.linedef), (std::vector<int>{0, 0, 0, 256}));
    EXPECT_EQ(ends(n.behindLinedef), (std::vector<int>{80, 40, 80, 80}));
    EXPECT_FALSE(classic.HasProblem());
    const LevelInspection extended =
        InspectLevel(level, 8, kDefaultMaxWrongAreaPercent, {true, "", std::nullopt});
    EXPECT_EQ(extended.Problems(), (std::vector<std::string>{"1 non-convex subsector"}));
}

// Within the slack, the rounded ends of cut segs: a room cut by a diagonal
// line has no non-convex subsector.
TEST(TreeGeometry, SoundSubsectorsAreConvex) {
    const InspectedLevel level = FirstLevel(BuiltByKorvane(wad_builder::RoomGrid(4)));
    const LevelInspection inspection = InspectLevel(level, 8);
    EXPECT_TRUE(inspection.tree.nonConvexSubsectors.empty());
    EXPECT_GT(inspection.tree.splitSegs, 0);
}

TEST(TreeGeometry, ANodeIsOnALinedefsLineOnlyAlongItOrItsHalves) {
    const struct {
        VertexRecord a, b;
        NodeRecord node;
        bool on;
    } cases[] = {
        // The whole linedef, either way, and a piece of it cut on a whole unit.
        {{0, 0}, {10, 4}, {0, 0, 10, 4, {}, {}, 0, 0}, true},
        {{0, 0}, {10, 4}, {10, 4, -10, -4, {}, {}, 0, 0}, true},
        {{0, 0}, {10, 4}, {5, 2, 5, 2, {}, {}, 0, 0}, true},
        {{0, 0}, {10, 4}, {-5, -2, 1, 0, {}, {}, 0, 0}, false},
        // Through the cut (5, 1.5) of (0, 0) to (10, 3) rounded to (5, 2),
        // 0.48 off the line.
        {{0, 0}, {10, 3}, {0, 0, 5, 2, {}, {}, 0, 0}, false},
        {{0, 0}, {10, 3}, {5, 2, 5, 1, {}, {}, 0, 0}, false},
        // Too long for a node's dx: halved, rounded either way; once more is off.
        {{-20000, 0}, {20001, 3}, {-20000, 0, 20000, 1, {}, {}, 0, 0}, true},
        {{-20000, 0}, {20001, 3}, {-20000, 0, 20001, 2, {}, {}, 0, 0}, true},
        {{-20000, 0}, {20001, 3}, {20001, 3, -20001, -2, {}, {}, 0, 0}, true},
        {{-20000, 0}, {20001, 3}, {-20000, 0, 20000, 3, {}, {}, 0, 0}, false},
        {{-20000, 0}, {20001, 3}, {-20000, 0, 10000, 1, {}, {}, 0, 0}, false},
        // No length, no line.
        {{0, 0}, {10, 4}, {0, 0, 0, 0, {}, {}, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OnLinedefLine(c.node, c.a, c.b), c.on)
            << c.node.x << ", " << c.node.y << " along " << c.node.dx << ", " << c.node.dy;
    }
}

TEST(TreeGeometry, ANodeOffItsLinedefsLineIsNamedWithTheLineItFollows) {
    InspectedLevel level = inspect_fixtures::TwoSquaresWithTree();
    EXPECT_TRUE(InspectLevel(level, 8).tree.nodesOffLines.empty());
    // The partition on the shared wall x = 64, moved to start a unit east
    // and turned to run back onto it.
    level.nodes[0].x = 65;
    level.nodes[0].dx = -1;
    const std::vector<NodeOffLines> off = InspectLevel(level, 8).tree.nodesOffLines;
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].node, 0);
    const LinedefRecord& line = level.linedefs[static_cast<std::size_t>(off[0].nearestLinedef)];
    EXPECT_EQ(level.vertexes[static_cast<std::size_t>(line.startVertex)].x, 64);
    EXPECT_EQ(level.vertexes[static_cast<std::size_t>(line.endVertex)].x, 64);
    EXPECT_DOUBLE_EQ(off[0].off, 1.0);
}

// The rays from the self-referencing square's cross-shaped shadow pass its
// lines on the way to the room's walls, east and west or north and south:
// which sector is meant there is in doubt.
TEST(TreeGeometry, AreaBesideSelfReferencingLinesIsInDoubtNotJudged) {
    const InspectedLevel level =
        FirstLevel(BuiltByKorvane(inspect_fixtures::RoomWithSelfReferencingSquare()));
    const SectorCheck check = InspectLevel(level, 8).sectors;
    // Everything but the square, which is set apart, is judged or in doubt:
    // the four arms of the shadow, 64 by 96 each, at least, as a trapezoid
    // that reaches into an arm is judged at its middle.
    EXPECT_DOUBLE_EQ(check.exact.judged + check.exact.inDoubt, 256 * 256 - 64 * 64);
    EXPECT_GE(check.exact.inDoubt, 4 * 64 * 96);
    // The thing south of the square is in doubt, north and south.
    EXPECT_EQ(check.thingsJudged, 1);
    EXPECT_EQ(check.thingsApart, 1);
}

// Two squares of different sectors parted by a diagonal wall: the game's
// side test sends a thin band in front of the partition on that wall
// behind it, into the other sector. The band is thinner than a unit over
// the node's length, and measured, not assumed away.
TEST(TreeGeometry, TheFixedPointBandAlongADiagonalPartitionIsMeasured) {
    Level level;
    const std::int16_t west = wad_builder::AddSector(level);
    const std::int16_t east = wad_builder::AddSector(level, 16);
    wad_builder::AddWall(level, 0, 0, 0, 256, west);
    wad_builder::AddWall(level, 0, 256, 197, 256, west);
    wad_builder::AddTwoSidedLine(level, 197, 256, 59, 0, west, east);
    wad_builder::AddWall(level, 59, 0, 0, 0, west);
    wad_builder::AddWall(level, 197, 256, 256, 256, east);
    wad_builder::AddWall(level, 256, 256, 256, 0, east);
    wad_builder::AddWall(level, 256, 0, 59, 0, east);
    wad_builder::AddThing(level, 16, 16, 1);
    const InspectedLevel built = FirstLevel(BuiltByKorvane(level));
    const SectorCheck check = InspectLevel(built, 8).sectors;
    EXPECT_EQ(check.exact.wrong, 0.0);
    // The band is 1 / |(dx, dy)| wide at most and the game's rounding sends
    // half of it across on average: half a square unit along the whole wall.
    EXPECT_GT(check.exact.fixedPointBand, 0.3);
    EXPECT_LT(check.exact.fixedPointBand, 0.7);
}

// Freedoom's own trees are convex, and have a band along their partition
// lines as every tree has; MAP20's deep-water strips beside its
// self-referencing lines are in doubt.
TEST(TreeGeometry, FreedoomsOwnTreesAreConvex) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    for (const char* name : {"MAP01", "MAP20"}) {
        const auto run = inspect_fixtures::RunInspectProgram(
            {test_support::Freedoom2Path(), "--map", name, "--extended", "--json", "--step", "64"});
        EXPECT_TRUE(std::regex_search(run.output, std::regex(R"("non_convex_subsectors": \[\])")))
            << run.output;
        EXPECT_TRUE(std::regex_search(run.output, std::regex(R"("fixed_point_band_area": [1-9])")))
            << run.output;
        const bool inDoubt = std::regex_search(run.output, std::regex(R"("area_in_doubt": [1-9])"));
        EXPECT_EQ(inDoubt, std::string(name) == "MAP20") << run.output;
    }
}

}  // namespace
