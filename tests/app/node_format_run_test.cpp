// --nodes under the extended rules: XNOD and ZNOD hold the very tree the
// DOOM nodes of the same build hold, as korvane-inspect's reader finds it,
// beside the same other lumps; `auto` writes DOOM nodes byte for byte; a
// run over every level writes each level so, with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "inspect/inspection.h"
#include "inspect/level_data.h"
#include "inspect/wad_file.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"
#include "wad_input/level_lumps.h"
#include "wad_output/extended_node_lumps.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::ProgramRun;
using test_support::TempDir;

constexpr const char* kXnodLine =
    "Nodes written as XNOD: crispy-doom, woof and dsda-doom play the level, chocolate-doom and "
    "vanilla DOOM cannot";
constexpr const char* kZnodLine =
    "Nodes written as ZNOD: crispy-doom, woof and dsda-doom play the level, chocolate-doom and "
    "vanilla DOOM cannot";

std::vector<InspectedLevel> LevelsOf(const Bytes& bytes) {
    const auto wad = ParseWad(bytes);
    std::vector<InspectedLevel> levels;
    for (const auto& found : FindLevels(wad->directory))
        levels.push_back(LoadInspectedLevel(wad, found));
    return levels;
}

Bytes LumpOf(const Bytes& wad, const std::string& name) {
    for (const test_support::LumpView& lump : test_support::ReadLumps(wad))
        if (lump.name == name) return lump.data;
    ADD_FAILURE() << "no " << name;
    return {};
}

// The extended tree is the classic one: its counts, its depth, its cuts,
// and where it puts the level's points.
void ExpectSameTree(const LevelInspection& extended, const LevelInspection& classic) {
    ASSERT_TRUE(extended.sectorsChecked) << extended.unreadTree;
    EXPECT_EQ(extended.tree.nodes, classic.tree.nodes);
    EXPECT_EQ(extended.tree.depth, classic.tree.depth);
    EXPECT_EQ(extended.tree.segs, classic.tree.segs);
    EXPECT_EQ(extended.tree.splitSegs, classic.tree.splitSegs);
    EXPECT_EQ(extended.tree.subsectors, classic.tree.subsectors);
    EXPECT_EQ(extended.sectors.judgedPoints, classic.sectors.judgedPoints);
    EXPECT_FALSE(extended.HasProblem());
}

struct FormatCase {
    const char* word;
    const char* signature;
    const char* line;
};

const FormatCase kFormats[] = {{"xnod", "XNOD", kXnodLine}, {"znod", "ZNOD", kZnodLine}};

bool Writable(const FormatCase& format) {
    return std::string(format.word) != "znod" || CompressedNodesAvailable();
}

// A grid of rooms whose corners are moved so that segs get cut: the
// extended formats hold new vertices.
TEST(NodeFormats, XnodAndZnodHoldTheTreeOfTheDoomNodes) {
    const TempDir dir;
    const wad_builder::Level level = wad_builder::RoomGrid(4);
    test_support::WriteLevelWad(dir.File("in.wad"), level);
    const ProgramRun classic = test_support::RunProgram(
        {"in.wad", "classic.wad", "--extended", "--nodes", "classic", "-q"}, dir.path);
    ASSERT_EQ(classic.exitStatus, 0) << classic.output;
    EXPECT_EQ(classic.output.find("Nodes written"), std::string::npos) << classic.output;
    const Bytes classicBytes = test_support::ReadFileBytes(dir.File("classic.wad"));
    const LevelInspection classicTree = InspectLevel(LevelsOf(classicBytes).at(0), 1);
    ASSERT_GT(classicTree.tree.splitSegs, 0);
    for (const FormatCase& format : kFormats) {
        if (!Writable(format)) continue;
        SCOPED_TRACE(format.word);
        const ProgramRun run = test_support::RunProgram(
            {"in.wad", "out.wad", "--extended", "--nodes", format.word, "-q"}, dir.path);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("\n") + format.line + "\n"), std::string::npos)
            << run.output;
        const Bytes bytes = test_support::ReadFileBytes(dir.File("out.wad"));
        const LevelInspection tree = InspectLevel(LevelsOf(bytes).at(0), 1);
        EXPECT_EQ(tree.treeFormat, format.signature);
        ExpectSameTree(tree, classicTree);
        EXPECT_EQ(LumpOf(bytes, "VERTEXES").size(), level.vertexes.size() * 4);
        EXPECT_TRUE(LumpOf(bytes, "SEGS").empty());
        EXPECT_TRUE(LumpOf(bytes, "SSECTORS").empty());
        for (const char* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "SECTORS", "REJECT", "BLOCKMAP"})
            EXPECT_EQ(LumpOf(bytes, name), LumpOf(classicBytes, name)) << name;
    }
    // auto, given or not, writes the DOOM nodes of a tree within their limits.
    for (const std::vector<std::string>& nodes :
         {std::vector<std::string>{}, std::vector<std::string>{"--nodes", "auto"}}) {
        std::vector<std::string> arguments{"in.wad", "auto.wad", "--extended", "-q"};
        arguments.insert(arguments.end(), nodes.begin(), nodes.end());
        ASSERT_EQ(test_support::RunProgram(arguments, dir.path).exitStatus, 0);
        EXPECT_EQ(test_support::ReadFileBytes(dir.File("auto.wad")), classicBytes);
    }
}

// Each level of a run over every level is written in the format asked, with
// its line, and reads back as the tree it is.
TEST(NodeFormats, ARunOverEveryLevelWritesEachLevelInTheFormatWithItsLine) {
    const TempDir dir;
    std::vector<wad_builder::Lump> lumps =
        wad_builder::LevelLumps("MAP01", wad_builder::TwoSquares());
    for (wad_builder::Lump& lump : wad_builder::LevelLumps("MAP02", wad_builder::RoomGrid(3)))
        lumps.push_back(std::move(lump));
    test_support::WriteFileBytes(dir.File("in.wad"), wad_builder::WadBytes(lumps));
    for (const FormatCase& format : kFormats) {
        if (!Writable(format)) continue;
        SCOPED_TRACE(format.word);
        const ProgramRun run = test_support::RunProgram(
            {"in.wad", "out.wad", "--all", "--extended", "--nodes", format.word, "-q"}, dir.path);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        for (const char* name : {"MAP01", "MAP02"}) {
            const std::string levelLines = std::string("\n") + format.line + "\n" + "Vertexes: ";
            const std::size_t line = run.output.find(levelLines);
            ASSERT_NE(line, std::string::npos) << run.output;
            EXPECT_NE(run.output.find(std::string("Level ") + name + " built.", line),
                      std::string::npos)
                << run.output;
        }
        const std::vector<InspectedLevel> levels =
            LevelsOf(test_support::ReadFileBytes(dir.File("out.wad")));
        ASSERT_EQ(levels.size(), 2u);
        for (const InspectedLevel& level : levels) {
            const LevelInspection tree = InspectLevel(level, 1);
            EXPECT_EQ(tree.treeFormat, format.signature);
            EXPECT_FALSE(tree.HasProblem());
        }
    }
}

// Under `auto`, a run over every level writes each level in the format it
// needs: DOOM nodes for the two squares, XNOD, with its line, for a level
// of 32,768 sidedefs.
TEST(NodeFormats, AutoWritesEachLevelOfARunOverEveryLevelInTheFormatItNeeds) {
    const TempDir dir;
    wad_builder::Level wide = wad_builder::TwoSquares();
    wide.sidedefs.resize(32768, wide.sidedefs.front());
    std::vector<wad_builder::Lump> lumps =
        wad_builder::LevelLumps("MAP01", wad_builder::TwoSquares());
    for (wad_builder::Lump& lump : wad_builder::LevelLumps("MAP02", wide))
        lumps.push_back(std::move(lump));
    test_support::WriteFileBytes(dir.File("in.wad"), wad_builder::WadBytes(lumps));
    const ProgramRun run =
        test_support::RunProgram({"in.wad", "out.wad", "--all", "--extended", "-q"}, dir.path);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::size_t second = run.output.find("Level MAP01 built.");
    ASSERT_NE(second, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kXnodLine), run.output.find(kXnodLine, second)) << run.output;
    EXPECT_NE(run.output.find(kXnodLine, second), std::string::npos) << run.output;
    const std::vector<InspectedLevel> levels =
        LevelsOf(test_support::ReadFileBytes(dir.File("out.wad")));
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0].treeFormat, "");
    EXPECT_EQ(levels[1].treeFormat, "XNOD");
}

// A room 32,700 units wide lays 256 by 256 blocks, so the offset table
// alone takes its lists past word 65,535.
wad_builder::Level WidestRoom() {
    wad_builder::Level level;
    wad_builder::AddThing(level, 0, 0, 1);
    const std::int16_t sector = wad_builder::AddSector(level);
    wad_builder::AddRoom(
        level, {{-16350, -16350}, {-16350, 16350}, {16350, 16350}, {16350, -16350}}, sector);
    return level;
}

// Every engine that reads XNOD or ZNOD builds a blockmap of its own from an
// empty lump, chocolate-doom none: a blockmap past its last word is left
// empty with XNOD and ZNOD, alone or in a run over every level, and stops
// the build with DOOM nodes.
TEST(NodeFormats, ABlockmapPastItsLastWordIsLeftEmptyOnlyForTheExtendedFormats) {
    const TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), WidestRoom());
    const std::string emptied =
        "its blockmap, whose lists run past word 65535, was left empty for the engine to build";
    for (const FormatCase& format : kFormats) {
        if (!Writable(format)) continue;
        SCOPED_TRACE(format.word);
        for (const bool all : {false, true}) {
            std::vector<std::string> arguments{"in.wad", "out.wad", "--extended", "--nodes",
                                               format.word};
            if (all) arguments.push_back("--all");
            const ProgramRun run = test_support::RunProgram(arguments, dir.path);
            ASSERT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_NE(run.output.find("\nLevel MAP01 built; " + emptied + ".\n"), std::string::npos)
                << run.output;
            const Bytes bytes = test_support::ReadFileBytes(dir.File("out.wad"));
            EXPECT_TRUE(LumpOf(bytes, "BLOCKMAP").empty());
            // Every engine that reads the tree builds the blockmap it lacks.
            const LevelInspection inspection = InspectLevel(LevelsOf(bytes).at(0), 64);
            EXPECT_TRUE(inspection.emptyBlockmap);
            const std::vector<std::string> problems = inspection.Problems();
            EXPECT_EQ(std::find_if(problems.begin(), problems.end(),
                                   [](const std::string& p) {
                                       return p.find("BLOCKMAP") != std::string::npos;
                                   }),
                      problems.end());
        }
    }
    const ProgramRun doomNodes = test_support::RunProgram(
        {"in.wad", "out.wad", "--extended", "--nodes", "classic"}, dir.path);
    EXPECT_EQ(doomNodes.exitStatus, 1);
    EXPECT_NE(
        doomNodes.output.find(": the blockmap is too large: its block lists run past word 32767\n"),
        std::string::npos)
        << doomNodes.output;
}

// A build without zlib refuses ZNOD before it reads or writes anything.
TEST(NodeFormats, ZnodWithoutZlibIsRefusedBeforeAnythingIsWritten) {
    if (CompressedNodesAvailable()) GTEST_SKIP() << "this build has zlib";
    const TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), wad_builder::TwoSquares());
    const ProgramRun run =
        test_support::RunProgram({"in.wad", "out.wad", "--extended", "--nodes", "znod"}, dir.path);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("\nerror: --nodes znod needs the zlib library, which this korvane "
                              "was built without\n"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(test_support::FileExists(dir.File("out.wad")));
}

}  // namespace
