#include "bsp/node_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "bsp/fixed_point_cut.h"
#include "bsp/seg_generation.h"
#include "core/build_report.h"
#include "core/console.h"
#include "core/records.h"
#include "core/test_seams.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using wad_builder::Level;

// A child reference written as DOOM nodes code it.
constexpr std::int32_t Ref(std::uint16_t raw) {
    return DecodedDoomNodeChild(static_cast<std::int16_t>(raw));
}

constexpr const char* kPartitionWarning =
    "Partition Node not Found: Nodes will be inaccurate\n\n\n";

using test_support::TreeBuilding;

// Runs `build` with standard output captured and returns what it wrote.
// The capture is ended even when `build` throws, so one failing case cannot
// take the captures of the next ones with it.
std::string Captured(const std::function<void()>& build) {
    testing::internal::CaptureStdout();
    try {
        build();
    } catch (...) {
        std::cout << testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

struct Stop {
    int exitStatus = -1;  // -1 when the run did not stop
    std::string output;   // with the error line a run would print for an InputError
};

// Runs `build`, which should stop the run with a message of its own; the
// input is named LEVEL.WAD.
Stop RunToStop(const std::function<void()>& build) {
    Stop stop;
    stop.output = Captured([&] {
        try {
            build();
        } catch (const InputError& error) {
            stop.exitStatus = kExitError;
            PrintLine(InputErrorLine("LEVEL.WAD", error));
        } catch (const RunStop& runStop) {
            stop.exitStatus = runStop.exitStatus;
        }
    });
    return stop;
}

void ExpectSubscriptOutOfRange(const std::function<void()>& build) {
    EXPECT_EQ(test_support::FailureOf(build).message, kSubscriptOutOfRange)
        << "an array grew beyond its limit";
}

using SegFields =
    std::tuple<std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t>;

SegFields Fields(const SegRecord& s) {
    return {s.startVertex, s.endVertex, s.angle, s.linedef, s.side, s.offset};
}

// The built segs, spare excluded.
std::vector<SegFields> BuiltSegs(const Tree& tree) {
    std::vector<SegFields> fields;
    for (std::int32_t i = 0; i < tree.segs.Count(); ++i) fields.push_back(Fields(tree.segs[i]));
    return fields;
}

// The initial segs at `order`, as they should appear in `segs`.
std::vector<SegFields> InitialSegs(const SegList& initial, const std::vector<std::int32_t>& order) {
    std::vector<SegFields> fields;
    for (const std::int32_t index : order) fields.push_back(Fields(initial[index]));
    return fields;
}

using BoxFields = std::tuple<std::int16_t, std::int16_t, std::int16_t, std::int16_t>;

BoxFields Box(const BoundingBox& box) { return {box.top, box.bottom, box.left, box.right}; }

using Partition = std::tuple<std::int16_t, std::int16_t, std::int16_t, std::int16_t>;

Partition LineOf(const NodeRecord& node) { return {node.x, node.y, node.dx, node.dy}; }

void ExpectSubsector(const Tree& tree, std::int32_t index, std::int16_t numSegs,
                     std::int16_t firstSeg) {
    EXPECT_EQ(tree.subsectors[index].numSegs, numSegs) << "subsector " << index;
    EXPECT_EQ(tree.subsectors[index].firstSeg, firstSeg) << "subsector " << index;
}

// A 64-unit square at (x, 0) whose west, north, east and south walls face
// the given sectors.
void AddSquare(Level& level, std::int16_t x, const std::array<std::int16_t, 4>& wallSectors) {
    const auto east = static_cast<std::int16_t>(x + 64);
    wad_builder::AddWall(level, x, 0, x, 64, wallSectors[0]);
    wad_builder::AddWall(level, x, 64, east, 64, wallSectors[1]);
    wad_builder::AddWall(level, east, 64, east, 0, wallSectors[2]);
    wad_builder::AddWall(level, east, 0, x, 0, wallSectors[3]);
}

Level SquareRoom() {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    AddSquare(level, 0, {room, room, room, room});
    return level;
}

// One-sided walls along `path`, facing `sector` on their right.
void AddWalls(Level& level, const std::vector<VertexRecord>& path, std::int16_t sector) {
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        wad_builder::AddWall(level, path[i].x, path[i].y, path[i + 1].x, path[i + 1].y, sector);
    }
}

// Two squares at x 128 and 256, and at x 0 a square whose west and north
// walls face one sector and whose east and south walls another: every seg
// of that square sees the other three on its right, so no partition
// divides it although its segs face two sectors.
Level UndividableSquareBesideTwoRooms() {
    Level level;
    for (const std::int16_t x : {std::int16_t{128}, std::int16_t{256}}) {
        const std::int16_t room = wad_builder::AddSector(level);
        AddSquare(level, x, {room, room, room, room});
    }
    const std::int16_t first = wad_builder::AddSector(level);
    const std::int16_t second = wad_builder::AddSector(level);
    AddSquare(level, 0, {first, first, second, second});
    return level;
}

// Two sectors divided by one two-sided line 40000 units long: that line is
// the only partition, and it does not fit a node.
Level DividedByTooLongALine() {
    Level level;
    const std::int16_t north = wad_builder::AddSector(level);
    const std::int16_t south = wad_builder::AddSector(level);
    AddWalls(level, {{-20000, 0}, {-20000, 64}, {20000, 64}, {20000, 0}}, north);
    wad_builder::AddTwoSidedLine(level, 20000, 0, -20000, 0, north, south);
    AddWalls(level, {{20000, 0}, {20000, -64}, {-20000, -64}, {-20000, 0}}, south);
    return level;
}

class CreateNodeTest : public testing::Test {
  protected:
    void TearDown() override { consoleIsTerminal = false; }
};

TEST_F(CreateNodeTest, LShapedRoomCutsTheBottomWallIntoTwoSubsectors) {
    TreeBuilding building(wad_builder::LShapedRoom());
    const SegList initial = building.InitialSegs();
    std::int32_t root = -1;
    const std::string output = Captured([&] { root = CreateNode(building.build, initial); });

    EXPECT_EQ(root, 0);
    EXPECT_EQ(output, "");
    ASSERT_EQ(building.tree.nodes.Count(), 1) << "the root";
    const NodeRecord& node = building.tree.nodes[0];
    EXPECT_EQ(LineOf(node), Partition(64, 128, 0, -64));
    EXPECT_EQ(Box(node.rightBox), BoxFields(128, 0, 0, 64));
    EXPECT_EQ(Box(node.leftBox), BoxFields(64, 0, 64, 128));
    EXPECT_EQ(node.rightChild, Ref(0x8001));
    EXPECT_EQ(node.leftChild, Ref(0x8000));

    ASSERT_EQ(building.tree.vertexes.Count(), 7);
    EXPECT_EQ(building.tree.vertexes[6].x, 64);
    EXPECT_EQ(building.tree.vertexes[6].y, 0);

    ASSERT_EQ(building.tree.subsectors.Count(), 2);
    ExpectSubsector(building.tree, 0, 3, 0);
    ExpectSubsector(building.tree, 1, 4, 3);
    EXPECT_EQ(BuiltSegs(building.tree), (std::vector<SegFields>{
                                            {3, 4, 0, 3, 0, 0},
                                            {4, 5, -16384, 4, 0, 0},
                                            {5, 6, -32768, 5, 0, 0},
                                            {0, 1, 16384, 0, 0, 0},
                                            {1, 2, 0, 1, 0, 0},
                                            {2, 3, -16384, 2, 0, 0},
                                            {6, 0, -32768, 5, 0, 64},
                                        }));
}

TEST_F(CreateNodeTest, ShowsOneStatusLineForOneNode) {
    TreeBuilding building(wad_builder::LShapedRoom());
    const SegList initial = building.InitialSegs();
    consoleIsTerminal = true;
    const std::string output = Captured([&] { CreateNode(building.build, initial); });
    const std::string status = "Creating Node #0...";
    const std::string statusLine =
        "\x1b[A\r" + status + std::string(79 - status.size(), ' ') + "\n";
    EXPECT_EQ(output, statusLine + "\x1b[A\x1b[20G|\n");
}

TEST_F(CreateNodeTest, TwoSquaresDivideAlongTheSharedWallWithoutCuts) {
    TreeBuilding building(wad_builder::TwoSquares());
    const SegList initial = building.InitialSegs();
    const std::int32_t loadedVertexes = building.tree.vertexes.Count();
    EXPECT_EQ(CreateNode(building.build, initial), 0);

    ASSERT_EQ(building.tree.nodes.Count(), 1);
    EXPECT_EQ(LineOf(building.tree.nodes[0]), Partition(64, 64, 0, -64));
    EXPECT_EQ(Box(building.tree.nodes[0].rightBox), BoxFields(64, 0, 0, 64));
    EXPECT_EQ(Box(building.tree.nodes[0].leftBox), BoxFields(64, 0, 64, 128));
    EXPECT_EQ(building.tree.nodes[0].rightChild, Ref(0x8001));
    EXPECT_EQ(building.tree.nodes[0].leftChild, Ref(0x8000));
    EXPECT_EQ(building.tree.vertexes.Count(), loadedVertexes);
    ASSERT_EQ(building.tree.subsectors.Count(), 2);
    ExpectSubsector(building.tree, 0, 4, 0);
    ExpectSubsector(building.tree, 1, 4, 4);
    // The left list (the twin of the shared wall and the east room) first.
    EXPECT_EQ(BuiltSegs(building.tree), InitialSegs(initial, {3, 5, 6, 7, 0, 1, 2, 4}));
}

TEST_F(CreateNodeTest, ConvexSectorBecomesOneSubsectorAndNoNode) {
    TreeBuilding building(SquareRoom());
    const SegList initial = building.InitialSegs();
    std::int32_t root = 0;
    const std::string output = Captured([&] { root = CreateNode(building.build, initial); });

    EXPECT_EQ(output, kPartitionWarning);
    EXPECT_EQ(root, Ref(0x8000));
    EXPECT_EQ(building.tree.nodes.Count(), 0) << "the node taken is given back";
    ASSERT_EQ(building.tree.subsectors.Count(), 1);
    ExpectSubsector(building.tree, 0, 4, 0);
    EXPECT_EQ(BuiltSegs(building.tree), InitialSegs(initial, {0, 1, 2, 3}));
}

// The square's east wall faces the second sector: its line, moved one unit
// into the square, puts the east and south walls on its left and the west
// and north walls on its right, each side facing one sector (mix 0); the
// south wall's line moved up one unit would mix both sides.
TEST_F(CreateNodeTest, UndividableListOfTwoSectorsIsDividedByAPeelLine) {
    TreeBuilding building(UndividableSquareBesideTwoRooms());
    const SegList initial = building.InitialSegs();
    std::int32_t root = -1;
    const std::string output = Captured([&] { root = CreateNode(building.build, initial); });

    EXPECT_EQ(output, "") << "the peel node is accurate: no warning";
    EXPECT_EQ(root, 0);
    ASSERT_EQ(building.tree.nodes.Count(), 3);
    EXPECT_EQ(LineOf(building.tree.nodes[0]), Partition(128, 0, 0, 64));
    EXPECT_EQ(building.tree.nodes[0].leftChild, 1);
    EXPECT_EQ(building.tree.nodes[0].rightChild, 2);
    EXPECT_EQ(LineOf(building.tree.nodes[1]), Partition(63, 64, 0, -64));
    EXPECT_EQ(Box(building.tree.nodes[1].rightBox), BoxFields(64, 0, 0, 64));
    EXPECT_EQ(Box(building.tree.nodes[1].leftBox), BoxFields(64, 0, 0, 64));
    EXPECT_EQ(building.tree.nodes[1].leftChild, Ref(0x8000));
    EXPECT_EQ(building.tree.nodes[1].rightChild, Ref(0x8001));
    EXPECT_EQ(LineOf(building.tree.nodes[2]), Partition(192, 64, 0, -64));
    ASSERT_EQ(building.tree.subsectors.Count(), 4);
    ExpectSubsector(building.tree, 0, 2, 0);
    ExpectSubsector(building.tree, 1, 2, 2);
    EXPECT_EQ(BuiltSegs(building.tree),
              InitialSegs(initial, {10, 11, 8, 9, 4, 5, 6, 7, 0, 1, 2, 3}));
}

// A square whose south wall alone faces a second sector. The south wall's
// line moved up one unit divides the square (mix 1: the west wall lies
// below it, beside the south wall). What stays below it, the west and south
// walls, no line divides: each sector weighs 64, the west wall's sector
// comes first, and the south wall's line moved up again leaves nothing on
// its right.
TEST_F(CreateNodeTest, PeelLineThatLeavesASideEmptyIsNotTaken) {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    const std::int16_t other = wad_builder::AddSector(level);
    AddSquare(level, 0, {room, room, room, other});
    TreeBuilding building(level);
    const SegList initial = building.InitialSegs();
    const std::string output = Captured([&] { CreateNode(building.build, initial); });

    EXPECT_EQ(output, kPartitionWarning);
    ASSERT_EQ(building.tree.nodes.Count(), 1) << "the peel node; the second node is given back";
    EXPECT_EQ(LineOf(building.tree.nodes[0]), Partition(64, 1, -64, 0));
    EXPECT_EQ(building.tree.nodes[0].leftChild, Ref(0x8000));
    EXPECT_EQ(building.tree.nodes[0].rightChild, Ref(0x8001));
    ExpectSubsector(building.tree, 0, 2, 0);
    ExpectSubsector(building.tree, 1, 2, 2);
    EXPECT_EQ(BuiltSegs(building.tree), InitialSegs(initial, {0, 3, 1, 2}));
}

// A room 128 wide and 64 high whose long walls face one sector and whose
// short ones another: no wall divides it, and the peel lines of the two
// short walls mix it equally (each side holds a short and a long wall).
// The first of them, the west wall's line moved one unit east, is taken.
TEST_F(CreateNodeTest, OfEquallyMixedPeelLinesTheFirstIsTaken) {
    Level level;
    const std::int16_t longWalls = wad_builder::AddSector(level);
    const std::int16_t shortWalls = wad_builder::AddSector(level);
    AddWalls(level, {{0, 0}, {0, 64}}, shortWalls);
    AddWalls(level, {{0, 64}, {128, 64}}, longWalls);
    AddWalls(level, {{128, 64}, {128, 0}}, shortWalls);
    AddWalls(level, {{128, 0}, {0, 0}}, longWalls);
    TreeBuilding building(level);
    const SegList initial = building.InitialSegs();
    Captured([&] { CreateNode(building.build, initial); });

    ASSERT_GE(building.tree.nodes.Count(), 1);
    EXPECT_EQ(LineOf(building.tree.nodes[0]), Partition(1, 0, 0, 64))
        << "the east wall's line moved one unit west mixes the room as much";
}

// The L-shaped room with its bottom wall made of two, meeting at (67, 0):
// the partition along the inner wall x = 64 crosses the wall (67, 0) to
// (0, 0) 3 units from its start. The classic rules keep that wall whole,
// on the side of its start; the extended ones cut it there.
TEST_F(CreateNodeTest, ACrossingNearAnEndIsCutOnlyUnderTheExtendedRules) {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    AddWalls(level, {{0, 0}, {0, 128}, {64, 128}, {64, 64}, {128, 64}, {128, 0}, {67, 0}, {0, 0}},
             room);
    for (const BuildRules* rules : {&kClassicRules, &kExtendedRules}) {
        const bool extended = rules == &kExtendedRules;
        SCOPED_TRACE(extended ? "extended" : "classic");
        TreeBuilding building(level, *rules);
        const SegList initial = building.InitialSegs();
        const std::int32_t loadedVertexes = building.tree.vertexes.Count();
        Captured([&] { CreateNode(building.build, initial); });
        ASSERT_GE(building.tree.nodes.Count(), 1);
        EXPECT_EQ(LineOf(building.tree.nodes[0]), Partition(64, 128, 0, -64));
        EXPECT_EQ(building.tree.vertexes.Count(), loadedVertexes + (extended ? 1 : 0));
        EXPECT_EQ(Box(building.tree.nodes[0].leftBox),
                  extended ? BoxFields(64, 0, 64, 128) : BoxFields(64, 0, 0, 128));
    }
}

// Three walls: the partition (0, 0) to (64, 32), a wall above its line and
// one from (101, 51), 0.45 units above the line, to (133, -13) far below
// it, whose crossing rounds onto its start and so is cut by no rules. Only
// the partition has something on its left. The classic rules put the
// crossing wall with its start, on the left; the extended ones with its
// farther end, on the right.
TEST_F(CreateNodeTest, AnUncutCrossingSegGoesToItsFartherEndUnderTheExtendedRules) {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    AddWalls(level, {{0, 0}, {64, 32}}, room);
    AddWalls(level, {{101, 51}, {133, -13}}, room);
    AddWalls(level, {{0, 40}, {40, 100}}, room);
    // Kept whole rather than cut into a piece of no length at its end, or
    // cut exactly.
    BuildRules farther = kExtendedRules;
    farther.keepZeroLengthPieces = false;
    farther.exactCuts = false;
    for (const BuildRules* rules : {&kClassicRules, static_cast<const BuildRules*>(&farther)}) {
        const bool extended = rules == &farther;
        SCOPED_TRACE(extended ? "extended" : "classic");
        TreeBuilding building(level, *rules);
        const SegList initial = building.InitialSegs();
        Captured([&] { CreateNode(building.build, initial); });
        ASSERT_EQ(building.tree.nodes.Count(), 1);
        EXPECT_EQ(LineOf(building.tree.nodes[0]), Partition(0, 0, 64, 32));
        EXPECT_EQ(building.tree.vertexes.Count(), 6) << "no cut";
        ASSERT_EQ(building.tree.subsectors.Count(), 2);
        EXPECT_EQ(BuiltSegs(building.tree),
                  extended ? InitialSegs(initial, {2, 0, 1}) : InitialSegs(initial, {1, 2, 0}));
        EXPECT_EQ(Box(building.tree.nodes[0].rightBox),
                  extended ? BoxFields(51, -13, 0, 133) : BoxFields(32, 0, 0, 64));
    }
}

// The same walls under the extended rules, which cut exactly: the crossing
// wall is cut at (101.2, 50.6), held in 16.16 fixed point, whose nearest
// whole units are its start: its stub of 0.45 units stays on the left, a
// seg of no length in whole units, and the rest goes right. The boxes hold
// the fixed positions.
TEST_F(CreateNodeTest, ACrossingIsCutAtItsFixedPointPositionUnderTheExtendedRules) {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    AddWalls(level, {{0, 0}, {64, 32}}, room);
    AddWalls(level, {{101, 51}, {133, -13}}, room);
    AddWalls(level, {{0, 40}, {40, 100}}, room);
    TreeBuilding building(level, kExtendedRules);
    const SegList initial = building.InitialSegs();
    Captured([&] { CreateNode(building.build, initial); });
    const Tree& tree = building.tree;
    ASSERT_GE(tree.nodes.Count(), 1);
    EXPECT_EQ(LineOf(tree.nodes[0]), Partition(0, 0, 64, 32));
    ASSERT_EQ(tree.vertexes.Count(), 7);
    ASSERT_EQ(tree.fixedVertexes.size(), 7u);
    EXPECT_EQ(tree.fixedVertexes[6].x, 6632243);  // 101.2 × 65536, rounded
    EXPECT_EQ(tree.fixedVertexes[6].y, 3316122);  // 50.6 × 65536, rounded
    EXPECT_EQ(tree.vertexes[6].x, 101);
    EXPECT_EQ(tree.vertexes[6].y, 51);
    const std::vector<SegFields> segs = BuiltSegs(tree);
    const auto has = [&](std::int32_t start, std::int32_t end) {
        return std::any_of(segs.begin(), segs.end(), [&](const SegFields& seg) {
            return std::get<0>(seg) == start && std::get<1>(seg) == end && std::get<3>(seg) == 1;
        });
    };
    EXPECT_TRUE(has(2, 6)) << "the stub on the left";
    EXPECT_TRUE(has(6, 3)) << "the rest on the right";
    EXPECT_EQ(Box(tree.nodes[0].rightBox), BoxFields(51, -13, 0, 133));
    EXPECT_EQ(Box(tree.nodes[0].leftBox), BoxFields(100, 40, 0, 102)) << "x 101.2 up to 102";
}

// A room whose diagonal wall runs from (128, 64) to (0, 0), holding a piece
// of a wall (40, 21) to (120, 60) whose ends stand less than 0.1 units
// right of the diagonal's line, at (116.5, 58.29) and (118.5, 59.27), and
// whose nearest whole units lie left of it. Rated by whole units, the
// diagonal is the cheapest line; placed exactly, it leaves its left empty,
// and the list is rated again exactly: the piece's own line divides it
// into two convex subsectors.
TEST_F(CreateNodeTest, ALineTheWholeUnitsMisjudgeIsReplacedByTheExactRating) {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    AddWalls(level, {{0, 0}, {0, 128}, {128, 128}, {128, 64}, {0, 0}}, room);
    AddWalls(level, {{40, 21}, {120, 60}}, room);
    TreeBuilding building(level, kExtendedRules);
    SegList list = building.InitialSegs();
    ASSERT_EQ(list.Count(), 5);
    Tree& tree = building.tree;
    for (const FixedVertex end : {FixedVertex{7634944, 3820339}, FixedVertex{7766016, 3884237}}) {
        tree.vertexes.Grow();
        tree.vertexes[tree.vertexes.Count() - 1] = NearestUnits(end);
        tree.fixedVertexes.push_back(end);
    }
    list[4].startVertex = tree.vertexes.Count() - 2;
    list[4].endVertex = tree.vertexes.Count() - 1;
    const std::string output = Captured([&] { CreateNode(building.build, list); });
    EXPECT_EQ(output, "");
    ASSERT_EQ(tree.nodes.Count(), 1);
    EXPECT_EQ(LineOf(tree.nodes[0]), Partition(40, 21, 80, 39));
    EXPECT_EQ(tree.subsectors.Count(), 2);
}

// The undividable square, whose west and north walls face the major
// sector. Under the extended rules a wall across a peel line goes to the
// side of its farther end, so the south wall's line moved up one unit (the
// west wall across it goes above) and the east wall's moved west one unit
// (the south wall across it goes west) mix the square alike, and the first
// of them in the list is taken; the side that gets the wall across it faces
// two sectors and is divided again by the other wall's peel line. The
// classic rules place both walls by their starts, and the east wall's line
// leaves each side one sector.
struct PeelCase {
    const char* name;
    bool southBeforeEast;
    Partition first, second;
    std::vector<std::int32_t> segOrder;
};

const PeelCase kPeelCases[] = {
    {"south wall first", true, {64, 1, -64, 0}, {63, 64, 0, -64}, {2, 3, 0, 1}},
    {"east wall first", false, {63, 64, 0, -64}, {64, 1, -64, 0}, {2, 3, 0, 1}},
};

TEST_F(CreateNodeTest, PeelLinesWeighAndDivideByTheFartherEnd) {
    for (const PeelCase& c : kPeelCases) {
        SCOPED_TRACE(c.name);
        Level level;
        const std::int16_t first = wad_builder::AddSector(level);
        const std::int16_t second = wad_builder::AddSector(level);
        AddWalls(level, {{0, 0}, {0, 64}, {64, 64}}, first);
        if (c.southBeforeEast) AddWalls(level, {{64, 0}, {0, 0}}, second);
        AddWalls(level, {{64, 64}, {64, 0}}, second);
        if (!c.southBeforeEast) AddWalls(level, {{64, 0}, {0, 0}}, second);
        TreeBuilding classic(level, kClassicRules);
        Captured([&] { CreateNode(classic.build, classic.InitialSegs()); });
        ASSERT_EQ(classic.tree.nodes.Count(), 1);
        EXPECT_EQ(LineOf(classic.tree.nodes[0]), Partition(63, 64, 0, -64));

        BuildRules peeling = kExtendedRules;
        peeling.peelUndividable = true;
        TreeBuilding building(level, peeling);
        const SegList initial = building.InitialSegs();
        const std::string output = Captured([&] { CreateNode(building.build, initial); });
        EXPECT_EQ(output, "");
        ASSERT_EQ(building.tree.nodes.Count(), 2);
        EXPECT_EQ(LineOf(building.tree.nodes[0]), c.first);
        EXPECT_EQ(LineOf(building.tree.nodes[1]), c.second);
        ASSERT_EQ(building.tree.subsectors.Count(), 3);
        EXPECT_EQ(BuiltSegs(building.tree), InitialSegs(initial, c.segOrder));
    }
}

// A zero-length two-sided line of another sector inside a square room: no
// seg divides the list and no peel line can be made, so the list is kept
// whole, turned to begin with the room's first wall.
TEST_F(CreateNodeTest, ListNoLineDividesBeginsWithItsMajorSector) {
    Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    const std::int16_t dot = wad_builder::AddSector(level);
    wad_builder::AddTwoSidedLine(level, 32, 32, 32, 32, dot, dot);
    AddSquare(level, 0, {room, room, room, room});
    TreeBuilding building(level);
    const SegList initial = building.InitialSegs();
    std::int32_t root = 0;
    const std::string output = Captured([&] { root = CreateNode(building.build, initial); });

    EXPECT_EQ(output, kPartitionWarning);
    EXPECT_EQ(root, Ref(0x8000));
    EXPECT_EQ(building.tree.nodes.Count(), 0) << "the node taken is given back";
    EXPECT_EQ(BuiltSegs(building.tree), InitialSegs(initial, {2, 3, 4, 5, 0, 1}));
}

// A zero-length line inside the L-shaped room: every point lies on its
// segs' line, so rated as a candidate one would divide the list 5 to 3
// with no cut, far cheaper than the room's own lines (14 each, with the
// two dots on their right). It is never taken.
TEST_F(CreateNodeTest, ZeroLengthSegIsNeverAPartition) {
    Level level = wad_builder::LShapedRoom();
    wad_builder::AddTwoSidedLine(level, 32, 32, 32, 32, 0, 0);
    TreeBuilding building(level);
    const SegList initial = building.InitialSegs();
    Captured([&] { CreateNode(building.build, initial); });

    ASSERT_GE(building.tree.nodes.Count(), 1);
    EXPECT_EQ(LineOf(building.tree.nodes[0]), Partition(64, 128, 0, -64));
    for (std::int32_t n = 0; n < building.tree.nodes.Count(); ++n) {
        EXPECT_FALSE(building.tree.nodes[n].dx == 0 && building.tree.nodes[n].dy == 0)
            << "node " << n;
    }
}

// Pairs of long, nearly parallel lines whose crossing, computed in single
// precision, lands far outside the seg that crosses the partition's line.
struct LongLinesCase {
    const char* name;
    std::array<VertexRecord, 2> partition, crossing;
};

const LongLinesCase kLongLinesCases[] = {
    {"the crossing would lie 19,595 units past the seg",
     {{{-7185, 8697}, {-11707, -10226}}},
     {{{-9270, -28}, {-6768, 10442}}}},
    {"the crossing would lie 1,396 units past the seg",
     {{{4796, 2407}, {-10559, 7998}}},
     {{{-14349, 9378}, {5175, 2269}}}},
};

class LongLinesTest : public CreateNodeTest, public testing::WithParamInterface<LongLinesCase> {};

// The crossing seg has the partition's line on its right only, so the
// partition seg is the one candidate: its line meets the other seg, but
// the rounded crossing lies outside that seg's box, so it is not cut, and
// it counts on neither side: no seg divides the list.
TEST_P(LongLinesTest, SegIsNotCutOutsideItsBox) {
    const LongLinesCase& c = GetParam();
    Level level;
    const std::int16_t sector = wad_builder::AddSector(level);
    AddWalls(level, {c.partition[0], c.partition[1]}, sector);
    AddWalls(level, {c.crossing[0], c.crossing[1]}, sector);
    TreeBuilding building(level);
    const SegList initial = building.InitialSegs();
    const std::int32_t loadedVertexes = building.tree.vertexes.Count();
    const std::string output = Captured([&] { CreateNode(building.build, initial); });

    EXPECT_EQ(output, kPartitionWarning) << c.name;
    EXPECT_EQ(building.tree.vertexes.Count(), loadedVertexes) << c.name << ": no cut";
    EXPECT_EQ(BuiltSegs(building.tree), InitialSegs(initial, {0, 1})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LongLinesTest, testing::ValuesIn(kLongLinesCases),
                         [](const auto& caseInfo) {
                             return test_support::NameFromWords(caseInfo.param.name);
                         });

TEST_F(CreateNodeTest, PartitionTooLongForANodeStopsTheRun) {
    TreeBuilding building(DividedByTooLongALine());
    const SegList initial = building.InitialSegs();
    const Stop stop = RunToStop([&] { CreateNode(building.build, initial); });
    EXPECT_EQ(stop.exitStatus, kExitError);
    EXPECT_EQ(stop.output.rfind("error: LEVEL.WAD: linedef 3 ", 0), 0u) << stop.output;
}

// Candidate lines 60000 units long: their side products pass 32 bits, and
// rated exactly, no wall of this convex room has anything on its left.
TEST_F(CreateNodeTest, LongCandidatesAreRatedWithExactProducts) {
    Level level;
    wad_builder::AddRoom(level,
                         {{-30000, -30000}, {-30000, 30000}, {30000, 30000}, {30000, -30000}},
                         wad_builder::AddSector(level));
    TreeBuilding building(level);
    const SegList initial = building.InitialSegs();
    std::int32_t root = 0;
    const Stop stop = RunToStop([&] { root = CreateNode(building.build, initial); });
    EXPECT_EQ(stop.exitStatus, -1) << stop.output;
    EXPECT_EQ(root, Ref(0x8000));
}

constexpr std::int32_t kNodeLimit = NodeArray::kLimit;
constexpr std::int32_t kVertexLimit = VertexArray::kLimit;

TEST_F(CreateNodeTest, The2339thNodeFitsAndNoMore) {
    ASSERT_EQ(kNodeLimit, 2339);
    TreeBuilding fits(wad_builder::LShapedRoom());
    fits.tree.nodes.Create(kNodeLimit - 1);
    EXPECT_EQ(CreateNode(fits.build, fits.InitialSegs()), kNodeLimit - 1);
    EXPECT_EQ(fits.tree.nodes.Count(), kNodeLimit);

    TreeBuilding over(wad_builder::LShapedRoom());
    over.tree.nodes.Create(kNodeLimit);
    ExpectSubscriptOutOfRange([&] { CreateNode(over.build, over.InitialSegs()); });
}

// Pads the tree's vertices with unused ones up to `count`.
void PadVertexes(Tree& tree, std::int32_t count) {
    while (tree.vertexes.Count() < count) tree.vertexes.Grow();
}

TEST_F(CreateNodeTest, ACutNeedsRoomForOneMoreVertex) {
    TreeBuilding fits(wad_builder::LShapedRoom());
    PadVertexes(fits.tree, kVertexLimit - 1);
    CreateNode(fits.build, fits.InitialSegs());
    ASSERT_EQ(fits.tree.vertexes.Count(), kVertexLimit);
    EXPECT_EQ(fits.tree.vertexes[kVertexLimit - 1].x, 64);

    TreeBuilding over(wad_builder::LShapedRoom());
    PadVertexes(over.tree, kVertexLimit);
    ExpectSubscriptOutOfRange([&] { CreateNode(over.build, over.InitialSegs()); });
}

TEST(BuildTree, ALevelWithoutSidedefsStopsTheRun) {
    Level drawn;
    drawn.vertexes = {{0, 0}, {0, 64}};
    drawn.linedefs = {LinedefRecord{0, 1, 0, 0, 0, -1, -1}};
    const ::Level level = test_support::LevelOf(drawn);
    Tree tree;
    CollectedReport report;
    const Stop stop = RunToStop([&] { BuildTree(level, tree, kClassicRules, report); });
    EXPECT_EQ(stop.exitStatus, kExitError);
    EXPECT_EQ(stop.output.rfind("error: LEVEL.WAD: no linedef has a sidedef", 0), 0u)
        << stop.output;
}

// What one build leaves in a tree is none of the next one's: the L-shaped
// room's cut and nodes are gone when the two squares are built into it.
TEST(BuildTree, BuildsIntoATreeFromNothing) {
    CollectedReport report;
    const ::Level room = test_support::LevelOf(wad_builder::LShapedRoom());
    const ::Level squares = test_support::LevelOf(wad_builder::TwoSquares());
    Tree reused;
    BuildTree(room, reused, kClassicRules, report);
    BuildTree(squares, reused, kClassicRules, report);
    Tree fresh;
    BuildTree(squares, fresh, kClassicRules, report);
    EXPECT_EQ(reused.vertexes.Count(), squares.vertexes.Count());
    EXPECT_EQ(BuiltSegs(reused), BuiltSegs(fresh));
    ASSERT_EQ(reused.nodes.Count(), fresh.nodes.Count());
    EXPECT_EQ(LineOf(reused.nodes[0]), LineOf(fresh.nodes[0]));
    EXPECT_EQ(reused.subsectors.Count(), fresh.subsectors.Count());
}

// The deepest tree a level can have, a chain that peels one wall at a time,
// costs the thread no stack: it is built on a stack of one mebibyte, an
// eighth of a usual thread's. On one thread; tests/bsp/subtree_threads_test
// builds it on a worker.
TEST(BuildTree, BuildsTheDeepestChainOnAStackOfOneMebibyte) {
    const ::Level level = test_support::LevelOf(test_support::OutwardPolygon());
    ASSERT_GT(level.linedefs.Count(), 3400);
    SeamsForTests().threads = 1;
    Tree tree;
    CollectedReport report;
    test_support::RunOnStackOf(std::size_t{1} << 20,
                               [&] { BuildTree(level, tree, kExtendedRules, report); });
    SeamsForTests().threads = 0;
    // A chain: every node has a subsector on one side. Walls whose angles
    // round to the same whole degree are taken for a convex corner and end
    // it a few walls early.
    EXPECT_EQ(test_support::TreeDepth(tree), tree.subsectors.Count() - 1);
    EXPECT_GT(tree.subsectors.Count(), 3400);
}

}  // namespace
