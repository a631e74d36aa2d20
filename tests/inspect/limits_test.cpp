// Each of korvane's limits, met by a level just under it and one just over
// it: korvane itself must build the first and stop at the second with
// "Subscript out of range", and the inspector must give the same verdict,
// naming the limit.
#include <gtest/gtest.h>

#include <functional>

#include "inspect/inspection.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using wad_builder::Level;

constexpr std::int16_t kRoomSize = 256;

Level SquareRoom(std::int16_t width = kRoomSize, std::int16_t height = kRoomSize) {
    Level level;
    const std::int16_t sector = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{0, 0}, {0, height}, {width, height}, {width, 0}}, sector);
    wad_builder::AddThing(level, 32, 32, 1);
    return level;
}

// Every linedef on sidedef 0, so that the sidedef limit stays out of reach.
void ShareOneSidedef(Level& level) {
    for (LinedefRecord& line : level.linedefs) {
        line.rightSidedef = 0;
        if (line.leftSidedef != -1) line.leftSidedef = 0;
    }
    level.sidedefs.resize(1);
}

// A room whose bottom wall is `oneSided` pieces and then `twoSided` pieces
// (with the room on both sides); korvane makes one seg per piece side and
// never cuts them.
Level RoomWithPiecedFloor(int oneSided, int twoSided) {
    Level level;
    const std::int16_t sector = wad_builder::AddSector(level);
    const auto width = static_cast<std::int16_t>(oneSided + twoSided);
    wad_builder::AddWall(level, 0, 0, 0, 64, sector);
    wad_builder::AddWall(level, 0, 64, width, 64, sector);
    wad_builder::AddWall(level, width, 64, width, 0, sector);
    for (int x = width; x > 0; --x) {
        const auto from = static_cast<std::int16_t>(x), to = static_cast<std::int16_t>(x - 1);
        if (x > twoSided) {
            wad_builder::AddWall(level, from, 0, to, 0, sector);
        } else {
            wad_builder::AddTwoSidedLine(level, from, 0, to, 0, sector, sector);
        }
    }
    ShareOneSidedef(level);
    wad_builder::AddThing(level, 1, 1, 1);
    return level;
}

// Parallel walls facing east, of two sectors in turn, so that no two of
// them make one subsector: one node fewer than walls.
Level ParallelWalls(int count) {
    Level level;
    const std::int16_t sectors[2] = {wad_builder::AddSector(level), wad_builder::AddSector(level)};
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<std::int16_t>(4 * i);
        wad_builder::AddWall(level, x, 0, x, 8, sectors[i % 2]);
        level.linedefs.back().rightSidedef = static_cast<std::int16_t>(i % 2);
    }
    level.sidedefs.resize(2);
    wad_builder::AddThing(level, 1, 1, 1);
    return level;
}

// The room with `count` vertices loaded: unused ones before its last corner.
Level RoomWithVertices(int count) {
    Level level = SquareRoom();
    const auto last = static_cast<std::int16_t>(count - 1);
    level.vertexes.resize(static_cast<std::size_t>(count), VertexRecord{1, 1});
    std::swap(level.vertexes[3], level.vertexes[static_cast<std::size_t>(last)]);
    for (LinedefRecord& line : level.linedefs) {
        if (line.startVertex == 3) line.startVertex = last;
        if (line.endVertex == 3) line.endVertex = last;
    }
    return level;
}

Level RoomWithThings(int count) {
    Level level = SquareRoom();
    while (static_cast<int>(level.things.size()) < count)
        wad_builder::AddThing(level, 64, 64, 2014);
    return level;
}

Level RoomWithSectors(int count) {
    Level level = SquareRoom();
    while (static_cast<int>(level.sectors.size()) < count) wad_builder::AddSector(level);
    return level;
}

Level RoomWithSidedefs(int count) {
    Level level = SquareRoom();
    level.sidedefs.resize(static_cast<std::size_t>(count), level.sidedefs[0]);
    return level;
}

// Vertex extents for a blockmap grid of 129 columns and the given rows:
// 127 rows make 16,383 blocks, 128 rows 16,512.
Level RoomForBlockmapRows(int rows) {
    return SquareRoom(16376, static_cast<std::int16_t>(rows == 127 ? 16120 : 16248));
}

struct LimitCase {
    const char* limit;
    std::function<Level()> under, over;
    std::int32_t overCount;  // the count the inspector gives the level over the limit
};

const LimitCase kCases[] = {
    {"things", [] { return RoomWithThings(6553); }, [] { return RoomWithThings(6554); }, 6554},
    {"linedefs", [] { return RoomWithPiecedFloor(4678, 0); },
     [] { return RoomWithPiecedFloor(4679, 0); }, 4682},
    {"vertices", [] { return RoomWithVertices(16384); }, [] { return RoomWithVertices(16385); },
     16385},
    {"sectors", [] { return RoomWithSectors(2520); }, [] { return RoomWithSectors(2521); }, 2521},
    {"sidedefs", [] { return RoomWithSidedefs(2184); }, [] { return RoomWithSidedefs(2185); },
     2185},
    {"segs", [] { return RoomWithPiecedFloor(1, 2728); },
     [] { return RoomWithPiecedFloor(0, 2729); }, 5461},
    {"nodes", [] { return ParallelWalls(2340); }, [] { return ParallelWalls(2341); }, 2340},
    {"blockmap blocks", [] { return RoomForBlockmapRows(127); },
     [] { return RoomForBlockmapRows(128); }, 129 * 128},
};

struct Verdicts {
    bool korvaneBuilt;
    std::string korvaneOutput;
    bool extendedBuilt;  // by korvane --extended
    LevelInspection inspection;
};

Verdicts BothVerdicts(const Level& level) {
    test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), level);
    const test_support::ProgramRun run =
        test_support::RunProgram({dir.File("in.wad"), dir.File("out.wad"), "-Q"});
    const test_support::ProgramRun extended = test_support::RunProgram(
        {dir.File("in.wad"), dir.File("extended.wad"), "-Q", "--extended"});
    const InspectedLevel inspected =
        inspect_fixtures::FirstLevel(test_support::ReadFileBytes(dir.File("in.wad")));
    return {run.exitStatus == 0, run.output, extended.exitStatus == 0, InspectLevel(inspected, 64)};
}

// Each level over a classic limit is within the DOOM format's: korvane
// --extended builds it, and the extended verdict says so.
TEST(Limits, KorvaneAndTheInspectorAgreeJustUnderAndJustOverEachLimit) {
    for (const LimitCase& c : kCases) {
        const Verdicts under = BothVerdicts(c.under());
        EXPECT_TRUE(under.korvaneBuilt) << c.limit << ": " << under.korvaneOutput;
        EXPECT_TRUE(under.inspection.classic.builds) << c.limit << under.inspection.classic.why;
        EXPECT_TRUE(under.inspection.KorvaneBuilds()) << c.limit;

        const Verdicts over = BothVerdicts(c.over());
        EXPECT_FALSE(over.korvaneBuilt) << c.limit;
        EXPECT_NE(over.korvaneOutput.find("Subscript out of range"), std::string::npos) << c.limit;
        EXPECT_FALSE(over.inspection.KorvaneBuilds()) << c.limit;
        EXPECT_FALSE(over.inspection.classic.builds) << c.limit;
        // "Subscript out of range (SIDEDEFS: 2185 records, at most 2184)",
        // as korvane says it around its address.
        const std::string& why = over.inspection.classic.why;
        EXPECT_TRUE(why.starts_with("Subscript out of range (")) << c.limit << ": " << why;
        EXPECT_NE(over.korvaneOutput.find(why.substr(why.find('('))), std::string::npos)
            << c.limit << ": " << why << " / " << over.korvaneOutput;
        const LimitFigure* stop = FirstOverLimit(over.inspection.limits);
        ASSERT_NE(stop, nullptr) << c.limit;
        EXPECT_EQ(stop->name, c.limit);
        EXPECT_EQ(stop->count, c.overCount) << c.limit;
        EXPECT_TRUE(over.inspection.HasProblem()) << c.limit;
        EXPECT_TRUE(over.extendedBuilt) << c.limit;
        EXPECT_TRUE(over.inspection.extended.builds)
            << c.limit << ": " << over.inspection.extended.why;
    }
}

// Under the extended rules the blockmap's lists are shared: the figure is
// the farthest word any block's list begins at, against the 32,767 that
// DOOM nodes' engines reach. A diamond 16,000 units across has a grid of
// 126 by 126 blocks whose last list begins at word 15,906, while its last
// block, beyond the walls, points at the empty list at word 15,880. A
// square 32,700 units wide has 256 by 256 blocks, whose offset table alone
// ends past word 65,535: DOOM nodes' engines could read no list there, so
// korvane --extended writes it as XNOD, whose engines read the offsets
// unsigned, and leaves the blockmap empty for them to build, which is no
// problem: the figure is over the 65,535 they reach.
TEST(Limits, TheExtendedBlockmapFigureIsItsFarthestSharedList) {
    const struct {
        std::vector<VertexRecord> corners;
        std::int32_t farthest, limit;
    } cases[] = {
        {{{0, 8000}, {8000, 16000}, {16000, 8000}, {8000, 0}}, 15906, 32767},
        {{{-16350, -16350}, {-16350, 16350}, {16350, 16350}, {16350, -16350}}, 65566, 65535},
    };
    InspectRules extended;
    extended.extended = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.farthest);
        Level level;
        const std::int16_t sector = wad_builder::AddSector(level);
        wad_builder::AddRoom(level, c.corners, sector);
        wad_builder::AddThing(level, c.corners[1].x, c.corners[0].y, 1);
        const std::vector<std::uint8_t> wad =
            wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
        const LevelInspection inspection = InspectLevel(inspect_fixtures::FirstLevel(wad), 64,
                                                        kDefaultMaxWrongAreaPercent, extended);
        const auto words =
            std::find_if(inspection.limits.begin(), inspection.limits.end(),
                         [](const LimitFigure& f) { return f.name == "blockmap words"; });
        ASSERT_NE(words, inspection.limits.end());
        EXPECT_EQ(words->count, c.farthest);
        EXPECT_EQ(words->limit, c.limit);
        EXPECT_EQ(IsOver(*words), c.farthest > c.limit);
        EXPECT_TRUE(inspection.extended.builds);
        EXPECT_TRUE(inspection.Problems().empty());
        EXPECT_EQ(inspection.korvane.blockmapLeftEmpty, c.farthest > c.limit);
    }
}

// Korvane's build in memory gives the counts of the file korvane writes.
TEST(Limits, CountsOfTheBuildInMemoryAreThoseOfKorvanesOutput) {
    const Level level = wad_builder::SampleLevel();
    const InspectedLevel built =
        inspect_fixtures::FirstLevel(inspect_fixtures::BuiltByKorvane(level));
    test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), level);
    const LevelInspection inspection = InspectLevel(
        inspect_fixtures::FirstLevel(test_support::ReadFileBytes(dir.File("in.wad"))), 8);
    const auto count = [&](const char* name) {
        for (const LimitFigure& figure : inspection.limits) {
            if (figure.name == name) return static_cast<std::size_t>(figure.count);
        }
        return std::size_t{0};
    };
    EXPECT_EQ(count("segs"), built.segs.size());
    EXPECT_EQ(count("subsectors"), built.subsectors.size());
    EXPECT_EQ(count("nodes"), built.nodes.size());
    EXPECT_EQ(count("vertices"), built.vertexes.size());
}

}  // namespace

namespace {

// A stop korvane makes itself, not at a limit: a level wider than the
// blockmap's 16-bit range. Both programs stop, and the inspector quotes it.
TEST(Limits, KorvanesOwnStopIsTheVerdict) {
    Level level;
    const std::int16_t sector = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{-20000, 0}, {-20000, 64}, {20000, 64}, {20000, 0}}, sector);
    wad_builder::AddThing(level, 8, 8, 1);
    const Verdicts verdicts = BothVerdicts(level);
    EXPECT_FALSE(verdicts.korvaneBuilt);
    EXPECT_FALSE(verdicts.extendedBuilt);
    EXPECT_FALSE(verdicts.inspection.classic.builds);
    EXPECT_FALSE(verdicts.inspection.extended.builds);
    const std::string& why = verdicts.inspection.classic.why;
    EXPECT_TRUE(verdicts.korvaneOutput.ends_with(": " + why + "\n"))
        << why << " / " << verdicts.korvaneOutput;
    EXPECT_EQ(verdicts.inspection.extended.why, why);
}

}  // namespace
