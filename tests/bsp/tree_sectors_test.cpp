// Built levels checked the way an engine uses them: every thing must be
// found, by a walk down the tree, in the sector that the level's lines
// enclose it in. Lines left whole within 7 units of a partition's end may
// still put a thing in a neighbouring sector; a zero-length partition or a
// subsector that faces two sectors never may.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/record_codec.h"
#include "core/record_fields.h"
#include "tests/support/sector_check.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using sector_check::BuiltLevel;
using sector_check::Cause;
using wad_builder::Level;

struct Build {
    test_support::ProgramRun run;
    BuiltLevel level;
};

Build BuildWad(const std::vector<std::uint8_t>& input) {
    const test_support::TempDir dir;
    test_support::WriteFileBytes(dir.File("in.wad"), input);
    Build build{test_support::RunProgram({"in.wad", "out.wad", "-Q"}, dir.path), {}};
    if (build.run.exitStatus == 0) {
        build.level =
            sector_check::ReadBuiltLevel(test_support::ReadFileBytes(dir.File("out.wad")));
    }
    return build;
}

std::vector<std::uint8_t> WadOf(const Level& level) {
    return wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
}

std::int32_t CausedBy(const sector_check::ThingTally& tally, Cause cause) {
    return tally.byCause[static_cast<int>(cause)];
}

// The faults this check exists for: none may show, anywhere.
void ExpectNoDegenerateFault(const BuiltLevel& level, const std::string& name) {
    const sector_check::ThingTally tally = sector_check::CheckThings(level);
    EXPECT_GT(tally.checked, 0) << name;
    EXPECT_EQ(CausedBy(tally, Cause::kZeroLengthPartition), 0) << name;
    EXPECT_EQ(CausedBy(tally, Cause::kMixedSubsector), 0) << name;
    EXPECT_EQ(sector_check::ZeroLengthNodeCount(level), 0) << name;
    EXPECT_EQ(sector_check::SegsOffTheirLinedef(level), 0) << name;
}

// A square room (sector 0) with a zero-length two-sided line inside it,
// listed first, and apart from it a triangle (sector 1, 32 units higher)
// whose three walls all run up or right. Rated as a partition, the
// zero-length seg would divide the list 4 to 5 with no cut, cheaper than
// any wall; an engine sends every point to the right of such a line, where
// the triangle has no seg, so its thing would stand in the square's sector.
Level DotAndTriangle() {
    Level level;
    const std::int16_t square = wad_builder::AddSector(level);
    const std::int16_t triangle = wad_builder::AddSector(level, 32);
    wad_builder::AddTwoSidedLine(level, 128, 128, 128, 128, square, square);
    wad_builder::AddRoom(level, {{0, 0}, {0, 256}, {256, 256}, {256, 0}}, square);
    wad_builder::AddRoom(level, {{-200, 0}, {-328, 64}, {-264, 64}}, triangle);
    wad_builder::AddThing(level, 64, 64, 1);
    wad_builder::AddThing(level, -264, 42, 3001);
    return level;
}

TEST(TreeSectors, EveryThingOfTheSmallLevelsStandsInItsSector) {
    const std::vector<std::pair<const char*, Level>> levels = {
        {"sample", wad_builder::SampleLevel()},
        {"L-shaped room", wad_builder::LShapedRoom()},
        {"two squares", wad_builder::TwoSquares()},
        {"zero-length line beside a triangle", DotAndTriangle()},
    };
    for (const auto& [name, level] : levels) {
        const Build build = BuildWad(WadOf(level));
        ASSERT_EQ(build.run.exitStatus, 0) << name << "\n" << build.run.output;
        const sector_check::ThingTally tally = sector_check::CheckThings(build.level);
        EXPECT_EQ(tally.checked, static_cast<std::int32_t>(level.things.size())) << name;
        EXPECT_EQ(tally.wrong, 0) << name;
        ExpectNoDegenerateFault(build.level, name);
    }
}

// The checker itself: broken trees must be caught and told apart.
TEST(TreeSectors, CheckFindsAThingSentIntoTheWrongSubtree) {
    const Build build = BuildWad(WadOf(DotAndTriangle()));
    ASSERT_EQ(build.run.exitStatus, 0) << build.run.output;
    ASSERT_FALSE(build.level.nodes.empty());

    BuiltLevel swapped = build.level;
    NodeRecord& root = swapped.nodes.back();
    std::swap(root.rightChild, root.leftChild);
    const sector_check::ThingTally crossed = sector_check::CheckThings(swapped);
    EXPECT_EQ(crossed.wrong, 2);
    EXPECT_EQ(crossed.wrongFloor, 2);
    EXPECT_EQ(CausedBy(crossed, Cause::kUncutCrossing), 2);

    BuiltLevel dot = build.level;
    dot.nodes.back().dx = 0;
    dot.nodes.back().dy = 0;
    const sector_check::ThingTally lost = sector_check::CheckThings(dot);
    EXPECT_EQ(CausedBy(lost, Cause::kZeroLengthPartition), 1);
    EXPECT_EQ(sector_check::ZeroLengthNodeCount(dot), 1);
}

struct SideCase {
    NodeRecord node;
    std::int32_t x, y;
    int side;
};

NodeRecord LineNode(std::int16_t x, std::int16_t y, std::int16_t dx, std::int16_t dy) {
    return NodeRecord{x, y, dx, dy, {}, {}, 0, 0};
}

TEST(TreeSectors, PointsOnALineGoWhereTheEngineSendsThem) {
    const SideCase cases[] = {
        {LineNode(0, 0, 0, 64), 1, 5, 0},      // right of an upward line
        {LineNode(0, 0, 0, 64), -1, 5, 1},     // left of it
        {LineNode(0, 0, 0, 64), 0, 5, 1},      // on an upward line: left
        {LineNode(0, 0, 0, -64), 0, 5, 0},     // on a downward line: right
        {LineNode(0, 0, 64, 0), 5, 0, 0},      // on an eastward line: right
        {LineNode(0, 0, -64, 0), 5, 0, 1},     // on a westward line: left
        {LineNode(0, 0, 64, 64), 10, 10, 1},   // on a diagonal: left
        {LineNode(0, 0, -64, 64), 0, 0, 0},    // at the start, decided by signs: right
        {LineNode(0, 0, 64, 64), 10, -10, 0},  // off a diagonal, right
        {LineNode(0, 0, 0, 0), -500, 500, 0},  // no length: always right
    };
    for (const SideCase& c : cases) {
        EXPECT_EQ(sector_check::EngineSide(c.node, c.x, c.y), c.side)
            << "line (" << c.node.x << ", " << c.node.y << ") by (" << c.node.dx << ", "
            << c.node.dy << "), point (" << c.x << ", " << c.y << ")";
    }
}

// Two long, nearly parallel lines: the crossing of one with the other's
// line, computed in single precision, lies 19,595 units off the seg; cut
// there, the level would span more than the blockmap can hold.
TEST(TreeSectors, LongNearlyParallelLinesBuildWithoutACutOffTheSeg) {
    Level level;
    const std::int16_t sector = wad_builder::AddSector(level);
    wad_builder::AddWall(level, -7185, 8697, -11707, -10226, sector);
    wad_builder::AddWall(level, -9270, -28, -6768, 10442, sector);
    wad_builder::AddThing(level, -9000, 0, 1);
    const Build build = BuildWad(WadOf(level));
    ASSERT_EQ(build.run.exitStatus, 0) << build.run.output;
    EXPECT_NE(build.run.output.find("Level MAP01 built."), std::string::npos) << build.run.output;
    EXPECT_EQ(build.level.vertexes.size(), 4u) << "no cut";
}

const char* const kFittingLevels[] = {"MAP01", "MAP02", "MAP04", "MAP05", "MAP06",
                                      "MAP07", "MAP13", "MAP14", "MAP17", "MAP21",
                                      "MAP29", "MAP30", "MAP31", "MAP32"};

std::string LevelName(const testing::TestParamInfo<const char*>& caseInfo) {
    return caseInfo.param;
}

class Freedoom2TreeSectors : public testing::TestWithParam<const char*> {};

// No subsector of a real level faces two sectors: where no seg's line
// divides a list, a line beside a seg does.
TEST_P(Freedoom2TreeSectors, NoThingIsLostToADegenerateList) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const Build build =
        BuildWad(test_support::ExtractLevel(test_support::Freedoom2Path(), GetParam()));
    ASSERT_EQ(build.run.exitStatus, 0) << build.run.output;
    ExpectNoDegenerateFault(build.level, GetParam());
    EXPECT_EQ(sector_check::MixedSubsectorCount(build.level), 0);
}

// Three zero-length two-sided lines, as editors leave after merging
// vertices, at the ends of linedefs a quarter, half and three quarters
// through the list, each facing that linedef's front sector.
std::vector<std::uint8_t> WithZeroLengthLines(const std::vector<std::uint8_t>& wad) {
    std::vector<wad_builder::Lump> lumps;
    for (test_support::LumpView& lump : test_support::ReadLumps(wad)) {
        if (lump.name == "LINEDEFS") {
            const std::size_t count = lump.data.size() / kLinedefSize;
            for (const std::size_t at : {count / 4, count / 2, 3 * count / 4}) {
                FieldReader reader{lump.data.data() + at * kLinedefSize};
                const auto line = ReadFields<LinedefRecord>(reader, kLinedefFields);
                const LinedefRecord dot{line.endVertex,    line.endVertex,   4, 0, 0,
                                        line.rightSidedef, line.rightSidedef};
                lump.data.resize(lump.data.size() + kLinedefSize);
                FieldWriter writer{lump.data.data() + lump.data.size() - kLinedefSize};
                WriteFields(writer, dot, kLinedefFields);
            }
        }
        lumps.push_back({lump.name, lump.data});
    }
    return wad_builder::WadBytes(lumps);
}

TEST_P(Freedoom2TreeSectors, ZeroLengthLinesNeverBecomePartitions) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const Build build = BuildWad(
        WithZeroLengthLines(test_support::ExtractLevel(test_support::Freedoom2Path(), GetParam())));
    ASSERT_EQ(build.run.exitStatus, 0) << build.run.output;
    ExpectNoDegenerateFault(build.level, GetParam());
}

INSTANTIATE_TEST_SUITE_P(WithinTheLimits, Freedoom2TreeSectors, testing::ValuesIn(kFittingLevels),
                         LevelName);

}  // namespace
